// shortcutpage: step 5 of the installer, which makes the shortcuts. Until it
// is built the wizard passes over it.
#include "installpages.h"

int ShortcutPage(SETUPDIALOG* /*frame*/, DATADIALOG* /*page*/)
{
    return PAGE_SKIP;
}
