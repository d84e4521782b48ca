// installpages: the page functions of the installer's step table. Each
// prepares its page, runs the wizard frame and returns the page result
// (setupdialog.h).
#pragma once

#include "app.h"
#include "install.h"
#include "setupdialog.h"
#include "shortcuts.h"

int WelcomePage(SETUPDIALOG* frame, DATADIALOG* page);       // step 1, dialog 2001
int LicencePage(SETUPDIALOG* frame, DATADIALOG* page);       // step 2, dialog 2003
int DestinationPage(SETUPDIALOG* frame, DATADIALOG* page);   // step 3, dialog 2002
int CopyPage(SETUPDIALOG* frame, DATADIALOG* page);          // step 4, dialog 2004
// At the start of the installer: undoes a copy of this product that a setup
// killed half way left unfinished, and tells the user (silent: the log only).
void RecoverUnfinishedCopy(bool silent);
// The folder where the copy step leaves the pointer to its journal (TEMP).
STRING RollbackPointerFolder();
int ShortcutPage(SETUPDIALOG* frame, DATADIALOG* page);      // step 5, dialog 2005
int AdvertisePage(SETUPDIALOG* frame, DATADIALOG* page);     // step 6, dialog 2006
int FinishPage(SETUPDIALOG* frame, DATADIALOG* page);        // step 7, dialog 2009

// Set by the destination page when the user chose an installation for all
// users that needs administrator rights this run lacks: the wizard ends, and
// the installer starts itself again elevated for that folder.
extern bool ElevateForMachine;
// The destination page offers the choice between the current user and all
// users (setup.cfg InstallScope "choice", nothing installed yet).
extern bool ScopeOffered;

// The install mode from the uninstall entry of an installed version (see
// ChooseInstallMode), set in InstallMode; what the welcome page offers.
INSTALLCHOICE ChooseInstallModeFromEntry();

// The shortcuts of StartmenuOpts, made and recorded in the uninstall entry
// as the shortcut page does: the program group for the user or for all users
// (startmenu false: none), the offered desktop icon when wantDesktop.
void MakeProductShortcuts(bool startmenu, bool allUsers, bool wantDesktop);
// The desktop icon that StartmenuOpts and DesktopIcon offer.
DESKTOPOFFER DesktopOffer();
