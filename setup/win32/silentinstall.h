// silentinstall: the installer's steps without any window (/SILENT), or with
// only a window that shows the progress (/PASSIVE).
#pragma once

// Runs the steps of the installer wizard without windows, once the main flow
// has read setup.cfg, told the hooks and chosen DestDir. Returns a SETUPEXIT
// code (silent.h).
int SilentInstall();
