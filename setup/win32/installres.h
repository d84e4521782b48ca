// installres: resources of the program file used by the installer's pages.
#pragma once

#define IDI_SETUP 1                 // the program's icon; also a header icon (IdIcon=1)
#define IDI_UNINSTALL 2             // the uninstaller's header icon; icon index 1 of the uninstall shortcut
#define IDI_ORDER 3                 // the order form's header icon (order.cfg's IdIcon default)
#define IDB_FINISH 2070             // the closing picture of the installer and of the order form; pure red shows as the dialog colour
#define IDR_LICENCE_ENGLISH 2080    // built-in licence agreements (CR LF, "$PROGRAM")
#define IDR_LICENCE_GERMAN 2081
