// A test CA in the Wine prefix's own "Root" store for the life of the object,
// so that Schannel and the certificate chain engine trust what it signed.
// The store is the prefix's (its registry), never this machine's trust; the
// object refuses to touch a store outside Wine.
#pragma once

#include <windows.h>
#include <wincrypt.h>

#include <fstream>
#include <sstream>
#include <string>

class TESTROOTCA {
public:
    // derPath: the CA certificate, DER-encoded, as a Windows path.
    explicit TESTROOTCA(const std::string& derPath)
    {
        if (!UnderWine())
            return;
        std::ifstream in(derPath, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        std::string der = bytes.str();
        // The machine's Root store: adding to the user's would ask the user first on Windows.
        store_ = CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, "Root");
        if (store_ && !der.empty())
            CertAddEncodedCertificateToStore(store_, X509_ASN_ENCODING,
                                             reinterpret_cast<const BYTE*>(der.data()),
                                             static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING,
                                             &added_);
    }
    ~TESTROOTCA()
    {
        if (added_)
            CertDeleteCertificateFromStore(added_);   // frees the context too
        if (store_)
            CertCloseStore(store_, 0);
    }
    TESTROOTCA(const TESTROOTCA&) = delete;
    TESTROOTCA& operator=(const TESTROOTCA&) = delete;

    bool Added() const { return added_ != nullptr; }

private:
    static bool UnderWine()
    {
        HMODULE ntdll = GetModuleHandleA("ntdll.dll");
        return ntdll && GetProcAddress(ntdll, "wine_get_version");
    }

    HCERTSTORE store_ = nullptr;
    PCCERT_CONTEXT added_ = nullptr;
};
