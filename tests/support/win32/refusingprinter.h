// A printer of the test's own that refuses every job: a CUPS queue on the
// cups-pdf backend set to reject jobs, and a Wine printer of the same name on
// it. Wine reads the CUPS queues only when its server starts, so the test
// adds the Wine side itself, with the driver of the default printer (the
// same PDF printer model). Both are removed again by the destructor; no other
// queue of the machine is touched.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "outside.h"

class REFUSINGPRINTER {
public:
    REFUSINGPRINTER() : name("TorvoRefuse" + std::to_string(GetCurrentProcessId()))
    {
        std::string output;
        int code = -1;
        queued = outside::RunLinux("lpadmin -p " + name + " -v cups-pdf:/ -m lsb/usr/cups-pdf/CUPS-PDF_opt.ppd" +
                                       " && cupsreject " + name,
                                   &output, &code, 30000) &&
                 code == 0;
        if (!queued)
            problem = "lpadmin: " + output;
        else
            added = AddToWine();
    }

    ~REFUSINGPRINTER()
    {
        if (added) {
            HANDLE printer = nullptr;
            PRINTER_DEFAULTSA access = {nullptr, nullptr, PRINTER_ALL_ACCESS};
            if (OpenPrinterA(const_cast<char*>(name.c_str()), &printer, &access)) {
                DeletePrinter(printer);
                ClosePrinter(printer);
            }
        }
        if (queued) {
            std::string output;
            outside::RunLinux("lpadmin -x " + name, &output, nullptr, 30000);
        }
    }

    bool Ready() const { return queued && added; }
    const std::string& Name() const { return name; }
    const std::string& Problem() const { return problem; }

private:
    bool AddToWine()
    {
        std::string driver = DefaultDriver();
        if (driver.empty()) {
            problem = "no default printer to take the driver from (scripts/services start)";
            return false;
        }
        std::string port = "CUPS:" + name;
        PRINTER_INFO_2A info = {};
        info.pPrinterName = const_cast<char*>(name.c_str());
        info.pPortName = const_cast<char*>(port.c_str());
        info.pDriverName = const_cast<char*>(driver.c_str());
        info.pPrintProcessor = const_cast<char*>("WinPrint");
        info.pDatatype = const_cast<char*>("RAW");
        HANDLE printer = AddPrinterA(nullptr, 2, reinterpret_cast<BYTE*>(&info));
        if (printer == nullptr) {
            problem = "AddPrinter failed, error " + std::to_string(GetLastError());
            return false;
        }
        ClosePrinter(printer);
        return true;
    }

    static std::string DefaultDriver()
    {
        char defaultName[256] = "";
        DWORD size = sizeof defaultName;
        HANDLE printer = nullptr;
        if (!GetDefaultPrinterA(defaultName, &size) || !OpenPrinterA(defaultName, &printer, nullptr))
            return std::string();
        DWORD needed = 0;
        GetPrinterA(printer, 2, nullptr, 0, &needed);
        std::vector<BYTE> buffer(needed ? needed : 1);
        std::string driver;
        if (needed && GetPrinterA(printer, 2, buffer.data(), needed, &needed))
            driver = reinterpret_cast<PRINTER_INFO_2A*>(buffer.data())->pDriverName;
        ClosePrinter(printer);
        return driver;
    }

    std::string name;
    std::string problem;
    bool queued = false;
    bool added = false;
};
