// copypage: step 4 of the installer, which extracts the product's files.
// Until it is built the wizard passes over it.
#include "installpages.h"

int CopyPage(SETUPDIALOG* /*frame*/, DATADIALOG* /*page*/)
{
    return PAGE_SKIP;
}
