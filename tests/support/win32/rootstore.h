// A test CA in the Wine prefix's own "Root" store for the life of the object,
// so that Schannel and the certificate chain engine trust what it signed,
// in this process and in the programs it starts. The store is the prefix's
// (its registry), never this machine's trust; outside Wine the object does
// nothing.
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
        der_ = bytes.str();
        // The store is closed again at once: a registry store writes its
        // certificates when it is closed, and the chain engine reads them from there.
        HCERTSTORE store = Open();
        added_ = store && !der_.empty() &&
                 CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING,
                                                  reinterpret_cast<const BYTE*>(der_.data()),
                                                  static_cast<DWORD>(der_.size()), CERT_STORE_ADD_REPLACE_EXISTING,
                                                  nullptr);
        if (store)
            CertCloseStore(store, 0);
    }
    ~TESTROOTCA()
    {
        if (!added_)
            return;
        PCCERT_CONTEXT ca = CertCreateCertificateContext(
            X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der_.data()), static_cast<DWORD>(der_.size()));
        HCERTSTORE store = Open();
        if (store && ca) {
            PCCERT_CONTEXT found = CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, ca,
                                                              nullptr);
            if (found)
                CertDeleteCertificateFromStore(found);   // frees found
        }
        if (ca)
            CertFreeCertificateContext(ca);
        if (store)
            CertCloseStore(store, 0);
    }
    TESTROOTCA(const TESTROOTCA&) = delete;
    TESTROOTCA& operator=(const TESTROOTCA&) = delete;

    bool Added() const { return added_; }

private:
    static bool UnderWine()
    {
        HMODULE ntdll = GetModuleHandleA("ntdll.dll");
        return ntdll && GetProcAddress(ntdll, "wine_get_version");
    }
    // The machine's Root store: on Windows, adding to the user's would ask first.
    static HCERTSTORE Open()
    {
        return CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, "Root");
    }

    std::string der_;
    bool added_ = false;
};
