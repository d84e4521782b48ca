// workerpage: what the pages with a worker thread (copying, removal) share:
// a progress bar in the place of the page's placeholder, and the wait for the
// worker's end.
#pragma once

#include "osys.h"
#include "setupdialog.h"
#include "wincontrols.h"

// The progress bar takes the place and the id of the page's placeholder.
void ReplacePlaceholder(DATADIALOG* page, PROGRESSBAR& bar, int id);

// Readies a worker's page: the bar in the placeholder's place, the focus on
// Cancel and all three frame buttons disabled until the worker enables them.
void PrepareWorkerPage(SETUPDIALOG* frame, DATADIALOG* page, PROGRESSBAR& bar, int placeholderId);

// Waits for the worker's end. The worker may be inside a SendMessage to this
// thread at that moment (the user pressed a button the instant it was
// enabled, and the worker goes on enabling another one), so sent messages are
// served while waiting; a plain wait would never return.
void WaitForWorker(OSYS::THREADHANDLE thread);
