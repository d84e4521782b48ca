// The three jobs of the setup program; the setup driver runs exactly one of
// them. Each returns the process's exit code: 0 for an interactive run, a
// SETUPEXIT code (silent.h) for a silent one.
#pragma once

// The installer's main flow: setup.cfg, the installer wizard, the files.
int RunInstaller();
// The uninstall driver; programPath is the running program's full path.
int RunUninstaller(const char* programPath);
// The order run: order.cfg and the order wizard.
int RunOrder();
