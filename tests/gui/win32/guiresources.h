// Ids of the test dialogs in gui_tests.rc (shared by the resource script and
// the tests).
#pragma once

#define IDD_LOOP 100
#define IDD_SECOND 101
#define IDD_DATA 110

// IDD_LOOP
#define IDC_LOOP_EDIT 201
#define IDC_LOOP_CHECK 202
#define IDC_LOOP_LIST 203
#define IDC_LOOP_MULTI 204
#define IDC_LOOP_NEXT 10781

// IDD_DATA
#define IDC_NAME 301
#define IDC_COPIES 302
#define IDC_JUSTME 303
#define IDC_EVERYONE 304
#define IDC_COUNTRY 305
#define IDC_PAYMENT 306
#define IDC_BROWSE 307
#define IDC_SENDCOMMENT 309
#define IDC_SEND 310
#define IDC_COMMENT 311
#define IDC_CARDGROUP 312
#define IDC_CARD 313
#define IDC_CARDLABEL 314
