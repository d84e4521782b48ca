// orderpages: the page functions of the order form's step table. Each
// prepares its page from OrderConfig and DistributorConfig (order.h), runs
// the wizard frame and returns the page result (setupdialog.h).
//
// The frame's subtitle is the header line that some pages extend (the
// currency on the products and totals pages, emptied on the final page when
// nothing was sent).
#pragma once

#include "setupdialog.h"

// The number of the wizard's last step.
enum { ORDER_LASTSTEP = 11 };

int OrderWelcomePage(SETUPDIALOG* frame, DATADIALOG* page);       // step 1, dialog 2041
int DistributorPage(SETUPDIALOG* frame, DATADIALOG* page);        // step 2, dialog 2042 (order.cpp)
int DistributorInfoPage(SETUPDIALOG* frame, DATADIALOG* page);    // step 3, dialog 2043
int ProductsPage(SETUPDIALOG* frame, DATADIALOG* page);           // step 4, dialog 2044
int TotalsPage(SETUPDIALOG* frame, DATADIALOG* page);             // step 5, dialog 2045
int CustomerPage(SETUPDIALOG* frame, DATADIALOG* page);           // step 6, dialog 2046
int PaymentPage(SETUPDIALOG* frame, DATADIALOG* page);            // step 7, dialog 2047
int CommentPage(SETUPDIALOG* frame, DATADIALOG* page);            // step 8, dialog 2048
// orderoutput.cpp: the order document, its output and the final page.
int OrderDocumentPage(SETUPDIALOG* frame, DATADIALOG* page);      // step 9, dialog 2049
int OrderOutputPage(SETUPDIALOG* frame, DATADIALOG* page);        // step 10, dialog 2050
int OrderFinalPage(SETUPDIALOG* frame, DATADIALOG* page);         // step 11, dialog 2051

// The page result that shows the products page again after the customer
// chose to correct the order.
enum { ORDER_PAGE_AGAIN = 103 };

// AppName of order.cfg ("" when missing).
STRING OrderAppName();
// Appends text to a control's text.
void AppendControlText(HWND window, int id, const char* text);
