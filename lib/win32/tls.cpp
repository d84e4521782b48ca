// tls on Windows: TLSCLIENT over Schannel (SSPI), with the server's
// certificate checked here against the trust store and the host name.
#define SECURITY_WIN32
#include <winsock2.h>
#include <windows.h>
#include <wincrypt.h>
#include <schannel.h>
#include <security.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "../tls.h"

namespace {

// Schannel's own certificate check is left off (ISC_REQ_MANUAL_CRED_VALIDATION):
// some implementations (Wine's) let wrong-name, expired and unknown
// certificates through, so CheckCertificate decides instead.
const ULONG REQUEST = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                      ISC_REQ_EXTENDED_ERROR | ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM |
                      ISC_REQ_MANUAL_CRED_VALIDATION;

// Converts through the ANSI code page. n counts the terminator, so "abc" gives n = 4 and a
// four-wide buffer, and the resize to wcslen then leaves length 3. An empty string, or one that
// cannot be converted, leaves a single nul, which the resize turns into an empty result.
std::wstring Wide(const std::string& text)
{
    int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(n > 0 ? n : 1, L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], n);
    wide.resize(wcslen(wide.c_str()));
    return wide;
}

// Converts into a fixed 128-byte buffer. When WideCharToMultiByte reports failure (n = 0), the
// result is empty rather than partial. Only Describe uses it, for the cipher suite name.
std::string Narrow(const wchar_t* text)
{
    char out[128];
    int n = WideCharToMultiByte(CP_ACP, 0, text, -1, out, sizeof out, nullptr, nullptr);
    return n > 0 ? std::string(out) : std::string();
}

// Tests the newest version bit first, so a value with several client bits set gets the highest
// name. A value with no TLS client bit reads "SSL".
const char* ProtocolName(DWORD protocol)
{
    if (protocol & SP_PROT_TLS1_3_CLIENT)
        return "TLS 1.3";
    if (protocol & SP_PROT_TLS1_2_CLIENT)
        return "TLS 1.2";
    if (protocol & SP_PROT_TLS1_1_CLIENT)
        return "TLS 1.1";
    if (protocol & SP_PROT_TLS1_0_CLIENT)
        return "TLS 1.0";
    return "SSL";
}

// The four bytes of a host given as a dotted IPv4 address ("127.0.0.1");
// false for a name.
bool AddressLiteral(const std::string& host, unsigned char bytes[4])
{
    unsigned part[4];
    char rest = 0;
    if (std::sscanf(host.c_str(), "%3u.%3u.%3u.%3u%c", &part[0], &part[1], &part[2], &part[3], &rest) != 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        if (part[i] > 255)
            return false;
        bytes[i] = static_cast<unsigned char>(part[i]);
    }
    return host.find_first_not_of("0123456789.") == std::string::npos;
}

// Whether the certificate names the address among its subject alternative
// names (RFC 6125: an address matches only an iPAddress entry, never the
// common name).
bool NamesAddress(PCCERT_CONTEXT cert, const unsigned char address[4])
{
    // A missing subject alternative name extension, or one that fails to decode, counts as naming
    // no address. CryptDecodeObjectEx allocates the decoded structure, which LocalFree releases
    // once the entries have been compared.
    PCERT_EXTENSION extension = CertFindExtension(szOID_SUBJECT_ALT_NAME2, cert->pCertInfo->cExtension,
                                                  cert->pCertInfo->rgExtension);
    CERT_ALT_NAME_INFO* names = nullptr;
    DWORD size = 0;
    if (!extension || !CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, extension->Value.pbData,
                                           extension->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &names,
                                           &size))
        return false;
    bool named = false;
    for (DWORD i = 0; i < names->cAltEntry && !named; ++i) {
        const CERT_ALT_NAME_ENTRY& entry = names->rgAltEntry[i];
        // Only four-byte address entries can match. DNS names and sixteen-byte entries are
        // skipped, and the loop stops at the first match.
        named = entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS && entry.IPAddress.cbData == 4 &&
                std::memcmp(entry.IPAddress.pbData, address, 4) == 0;
    }
    LocalFree(names);
    return named;
}

// Formats the code as eight hex digits, so 31 becomes "0x0000001f". Every status code placed in
// Detail goes through here.
std::string Hex(DWORD code)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(code));
    return text;
}

class SCHANNELCLIENT : public TLSCLIENT {
public:
    // A null host name becomes empty. Both handles start invalid. The Have flags, not the handles,
    // record what the destructor must release.
    explicit SCHANNELCLIENT(const char* hostName) : Host(hostName ? hostName : "")
    {
        SecInvalidateHandle(&Credentials);
        SecInvalidateHandle(&Context);
    }
    // Releases only what Acquire and a successful first Step actually obtained.
    ~SCHANNELCLIENT() override
    {
        if (HaveContext)
            DeleteSecurityContext(&Context);
        if (HaveCredentials)
            FreeCredentialsHandle(&Credentials);
    }

    bool Acquire();
    STEP Handshake(std::string& input, std::string& output) override;
    bool Encrypt(const char* data, int len, std::string& records) override;
    bool Decrypt(std::string& input, std::string& plain, std::string& output, bool* closed) override;
    bool Shutdown(std::string& output) override;
    std::string Description() override { return Negotiated; }
    FAULT Fault() override { return Failure; }
    std::string FaultDetail() override { return Detail; }

private:
    STEP Step(std::string& input, std::string& output);
    STEP Fail(FAULT fault, const std::string& detail);
    STEP Finish();
    FAULT CheckCertificate();
    FAULT CheckChain(PCCERT_CHAIN_CONTEXT chain);
    void Describe();

    std::string Host;
    CredHandle Credentials;
    // Written by the first successful InitializeSecurityContext call and updated in place after
    // that. HaveContext marks it live.
    CtxtHandle Context;
    bool HaveCredentials = false;
    bool HaveContext = false;
    // Stays zero until Finish queries it. A zero cbMaximumMessage makes Encrypt refuse to run.
    SecPkgContext_StreamSizes Sizes = {};
    std::string Negotiated;
    // Once this is set, Handshake returns STEP_FAILED at once.
    FAULT Failure = FAULT_NONE;
    // Holds the last error text. The certificate checks append the chain status to it.
    std::string Detail;
};

// The two protocol sets are tried in order, and the first one accepted wins. If both fail, Detail
// keeps the code of the last attempt only. Manual validation here matches REQUEST and leaves the
// server certificate to CheckCertificate.
bool SCHANNELCLIENT::Acquire()
{
    SCHANNEL_CRED cred;
    std::memset(&cred, 0, sizeof cred);
    cred.dwVersion = SCHANNEL_CRED_VERSION;
    cred.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS | SCH_USE_STRONG_CRYPTO;
    // TLS 1.2 and later must be asked for by name: with the defaults some
    // systems still offer (and Wine negotiates) TLS 1.1. Systems that do not
    // know TLS 1.3 in this structure refuse the bit; they get TLS 1.2 alone.
    const DWORD protocols[] = {SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT, SP_PROT_TLS1_2_CLIENT};
    for (DWORD p : protocols) {
        cred.grbitEnabledProtocols = p;
        TimeStamp expiry;
        SECURITY_STATUS rc = AcquireCredentialsHandleA(nullptr, const_cast<char*>(UNISP_NAME_A),
                                                       SECPKG_CRED_OUTBOUND, nullptr, &cred, nullptr, nullptr,
                                                       &Credentials, &expiry);
        if (rc == SEC_E_OK) {
            HaveCredentials = true;
            return true;
        }
        Detail = "AcquireCredentialsHandle " + Hex(static_cast<DWORD>(rc));
    }
    return false;
}

// Records the fault and its text, so that Fault and FaultDetail report them and later Handshake
// calls stop at once.
TLSCLIENT::STEP SCHANNELCLIENT::Fail(FAULT fault, const std::string& detail)
{
    Failure = fault;
    Detail = detail;
    return STEP_FAILED;
}

// One InitializeSecurityContext call on what has arrived. The first call
// (no context yet) makes the ClientHello from nothing.
TLSCLIENT::STEP SCHANNELCLIENT::Step(std::string& input, std::string& output)
{
    // The token buffer holds the bytes received so far. The second, empty buffer is where Schannel
    // reports, as SECBUFFER_EXTRA, any bytes it did not consume.
    SecBuffer in[2];
    in[0].BufferType = SECBUFFER_TOKEN;
    in[0].pvBuffer = input.empty() ? nullptr : &input[0];
    in[0].cbBuffer = static_cast<ULONG>(input.size());
    in[1].BufferType = SECBUFFER_EMPTY;
    in[1].pvBuffer = nullptr;
    in[1].cbBuffer = 0;
    SecBufferDesc inDesc = {SECBUFFER_VERSION, 2, in};
    // ISC_REQ_ALLOCATE_MEMORY in REQUEST makes Schannel allocate this token. It is released with
    // FreeContextBuffer below.
    SecBuffer out[1];
    out[0].BufferType = SECBUFFER_TOKEN;
    out[0].pvBuffer = nullptr;
    out[0].cbBuffer = 0;
    SecBufferDesc outDesc = {SECBUFFER_VERSION, 1, out};
    ULONG attributes = 0;
    TimeStamp expiry;
    // Before a context exists, neither a context nor input is passed, so the call produces the
    // ClientHello. Later calls pass the received bytes and update Context in place.
    SECURITY_STATUS rc = InitializeSecurityContextA(
        &Credentials, HaveContext ? &Context : nullptr, const_cast<char*>(Host.c_str()), REQUEST, 0, 0,
        HaveContext && !input.empty() ? &inDesc : nullptr, 0, &Context, &outDesc, &attributes, &expiry);
    // Only a first call that succeeded sets HaveContext. A failed first call therefore leaves
    // nothing for the destructor to delete.
    bool first = !HaveContext;
    if (first && (rc == SEC_I_CONTINUE_NEEDED || rc == SEC_E_OK))
        HaveContext = true;
    // A token is sent also with an error: it is the alert that tells the server why.
    if (out[0].pvBuffer) {
        output.append(static_cast<const char*>(out[0].pvBuffer), out[0].cbBuffer);
        FreeContextBuffer(out[0].pvBuffer);
    }
    // The input is kept whole, so the caller can append the rest of the record and call again.
    if (rc == SEC_E_INCOMPLETE_MESSAGE)
        return STEP_MORE;
    if (rc == SEC_I_INCOMPLETE_CREDENTIALS)
        return Fail(FAULT_HANDSHAKE, "the server asks for a client certificate");
    if (rc != SEC_E_OK && rc != SEC_I_CONTINUE_NEEDED)
        return Fail(FAULT_HANDSHAKE, "InitializeSecurityContext " + Hex(static_cast<DWORD>(rc)));
    // Consumed bytes are dropped and the unconsumed tail is kept: with 300 bytes in and 50
    // reported as extra, the first 250 are erased. The first call was given no input, so nothing
    // is erased then.
    if (!first) {
        size_t extra = in[1].BufferType == SECBUFFER_EXTRA ? in[1].cbBuffer : 0;
        input.erase(0, input.size() - extra);
    }
    return rc == SEC_E_OK ? STEP_DONE : STEP_MORE;
}

TLSCLIENT::STEP SCHANNELCLIENT::Handshake(std::string& input, std::string& output)
{
    if (Failure != FAULT_NONE)
        return STEP_FAILED;
    // Credentials are acquired on the first call only. A failure passes on the Detail that Acquire
    // set.
    if (!HaveCredentials && !Acquire())
        return Fail(FAULT_HANDSHAKE, Detail);
    // Several handshake messages may have come in one piece: step until the
    // rest is incomplete.
    for (;;) {
        size_t before = input.size();
        STEP step = Step(input, output);
        if (step == STEP_DONE)
            return Finish();
        // Stepping ends when a step fails, leaves no input, consumes nothing (an incomplete
        // record, or a first call that ignored the input) or leaves no context. STEP_MORE then
        // asks the caller for more bytes.
        if (step == STEP_FAILED || input.empty() || input.size() == before || !HaveContext)
            return step;
    }
}

// Runs once the context is complete. It reads the stream sizes first, which Encrypt needs, then
// applies the protocol floor, the certificate check and the description. Any failure here turns
// the finished handshake into STEP_FAILED.
TLSCLIENT::STEP SCHANNELCLIENT::Finish()
{
    SECURITY_STATUS rc = QueryContextAttributesA(&Context, SECPKG_ATTR_STREAM_SIZES, &Sizes);
    if (rc != SEC_E_OK)
        return Fail(FAULT_HANDSHAKE, "QueryContextAttributes " + Hex(static_cast<DWORD>(rc)));
    SecPkgContext_ConnectionInfo info = {};
    // Anything older than TLS 1.2 is refused even after it was negotiated. If the connection info
    // cannot be read, this check is skipped and the certificate check still runs.
    if (QueryContextAttributesA(&Context, SECPKG_ATTR_CONNECTION_INFO, &info) == SEC_E_OK &&
        !(info.dwProtocol & (SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT)))
        return Fail(FAULT_HANDSHAKE, std::string("negotiated ") + ProtocolName(info.dwProtocol));
    FAULT fault = CheckCertificate();
    if (fault != FAULT_NONE)
        return Fail(fault, Detail);
    Describe();
    return STEP_DONE;
}

// Builds Negotiated from the protocol name and the cipher suite name when Schannel reports one.
// Otherwise it uses the algorithm id and strength, so id 0x1234 at 128 bits gives "TLS 1.2, cipher
// 0x1234 128 bits".
void SCHANNELCLIENT::Describe()
{
    SecPkgContext_ConnectionInfo info = {};
    QueryContextAttributesA(&Context, SECPKG_ATTR_CONNECTION_INFO, &info);
    Negotiated = ProtocolName(info.dwProtocol);
    SecPkgContext_CipherInfo cipher = {};
    cipher.dwVersion = SECPKGCONTEXT_CIPHERINFO_V1;
    if (QueryContextAttributesA(&Context, SECPKG_ATTR_CIPHER_INFO, &cipher) == SEC_E_OK && cipher.szCipherSuite[0]) {
        Negotiated += ", " + Narrow(cipher.szCipherSuite);
        return;
    }
    char text[64];
    std::snprintf(text, sizeof text, ", cipher 0x%04lx %lu bits", static_cast<unsigned long>(info.aiCipher),
                  static_cast<unsigned long>(info.dwCipherStrength));
    Negotiated += text;
}

// The chain's own findings first (they tell expired from untrusted); then the
// SSL policy for the host name. A host given as an address is matched here
// against the certificate's address entries: not every system's policy
// knows them (Wine's compares names only).
SCHANNELCLIENT::FAULT SCHANNELCLIENT::CheckChain(PCCERT_CHAIN_CONTEXT chain)
{
    // Time validity is tested before trust, so a chain that is both expired and untrusted reports
    // FAULT_EXPIRED.
    DWORD status = chain->TrustStatus.dwErrorStatus;
    if (status & (CERT_TRUST_IS_NOT_TIME_VALID | CERT_TRUST_CTL_IS_NOT_TIME_VALID))
        return FAULT_EXPIRED;
    if (status & (CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN | CERT_TRUST_IS_CYCLIC))
        return FAULT_UNTRUSTED;
    // host must stay alive until the policy call, because ssl keeps a pointer into it.
    std::wstring host = Wide(Host);
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl;
    std::memset(&ssl, 0, sizeof ssl);
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    unsigned char address[4];
    bool literal = AddressLiteral(Host, address);
    ssl.pwszServerName = literal ? nullptr : &host[0];   // no server name: the policy leaves the name alone
    CERT_CHAIN_POLICY_PARA para;
    std::memset(&para, 0, sizeof para);
    para.cbSize = sizeof para;
    // An unknown revocation state is ignored here. CheckCertificate judges revocation in a
    // separate pass.
    para.dwFlags = CERT_CHAIN_POLICY_IGNORE_ALL_REV_UNKNOWN_FLAGS;
    para.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS verdict;
    std::memset(&verdict, 0, sizeof verdict);
    verdict.cbSize = sizeof verdict;
    // A call that fails outright, as opposed to a bad verdict, is reported with GetLastError as
    // FAULT_CERTIFICATE.
    if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &para, &verdict)) {
        Detail = "CertVerifyCertificateChainPolicy " + Hex(GetLastError());
        return FAULT_CERTIFICATE;
    }
    // The verdict code goes into Detail whichever fault it maps to.
    Detail = "policy " + Hex(verdict.dwError);
    switch (static_cast<HRESULT>(verdict.dwError)) {
    case 0:
        // The first element of the first simple chain is the server's own certificate. For an
        // address host the policy ran without a name, so a clean verdict still needs a matching
        // address entry.
        if (literal && !NamesAddress(chain->rgpChain[0]->rgpElement[0]->pCertContext, address)) {
            Detail += ", the certificate names no address " + Host;
            return FAULT_WRONGHOST;
        }
        return FAULT_NONE;
    case CERT_E_CN_NO_MATCH:
        return FAULT_WRONGHOST;
    case CERT_E_EXPIRED:
    case CERT_E_VALIDITYPERIODNESTING:
        return FAULT_EXPIRED;
    case CERT_E_UNTRUSTEDROOT:
    case CERT_E_CHAINING:
    case CERT_E_UNTRUSTEDTESTROOT:
        return FAULT_UNTRUSTED;
    case CRYPT_E_REVOKED:
        return FAULT_REVOKED;
    default:
        return FAULT_CERTIFICATE;
    }
}

// Returns FAULT_UNTRUSTED when there is no peer certificate. Otherwise it returns the first
// chain's verdict, which only the second, revocation-checking pass can turn into FAULT_REVOKED.
// The certificate context is freed on every path after it was obtained.
SCHANNELCLIENT::FAULT SCHANNELCLIENT::CheckCertificate()
{
    PCCERT_CONTEXT cert = nullptr;
    SECURITY_STATUS rc = QueryContextAttributesA(&Context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &cert);
    if (rc != SEC_E_OK || !cert) {
        Detail = "no server certificate " + Hex(static_cast<DWORD>(rc));
        return FAULT_UNTRUSTED;
    }
    // The chain is built for server authentication. With USAGE_MATCH_TYPE_OR and this one
    // identifier, the certificates must allow that usage.
    static char serverAuth[] = szOID_PKIX_KP_SERVER_AUTH;
    LPSTR usages[] = {serverAuth};
    CERT_CHAIN_PARA para;
    std::memset(&para, 0, sizeof para);
    para.cbSize = sizeof para;
    para.RequestedUsage.dwType = USAGE_MATCH_TYPE_OR;
    para.RequestedUsage.Usage.cUsageIdentifier = 1;
    para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    // Stays FAULT_CERTIFICATE if the chain cannot be built at all.
    FAULT fault = FAULT_CERTIFICATE;
    // The server's intermediate certificates come in the certificate's own
    // store. Trust, dates and name are judged on a chain built without
    // revocation checking: a revocation list that cannot be reached would
    // otherwise end the policy check before it looked at the name.
    if (CertGetCertificateChain(nullptr, cert, nullptr, cert->hCertStore, &para, 0, nullptr, &chain)) {
        fault = CheckChain(chain);
        char status[32];
        std::snprintf(status, sizeof status, ", chain 0x%08lx",
                      static_cast<unsigned long>(chain->TrustStatus.dwErrorStatus));
        Detail += status;
        CertFreeCertificateChain(chain);
    } else {
        Detail = "CertGetCertificateChain " + Hex(GetLastError());
    }
    // Then revocation: only a list that says "revoked" is a verdict.
    if (fault == FAULT_NONE &&
        CertGetCertificateChain(nullptr, cert, nullptr, cert->hCertStore, &para,
                                CERT_CHAIN_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT, nullptr, &chain)) {
        // If the revocation pass cannot build a chain, or cannot reach a list, only the IS_REVOKED
        // bit counts, so the first verdict stands.
        if (chain->TrustStatus.dwErrorStatus & CERT_TRUST_IS_REVOKED) {
            fault = FAULT_REVOKED;
            Detail += ", revoked";
        }
        CertFreeCertificateChain(chain);
    }
    CertFreeCertificateContext(cert);
    return fault;
}

// Splits data into records of at most cbMaximumMessage bytes, each encrypted in place in a buffer
// laid out as header, data, trailer. With a maximum of 16384, 40000 bytes give pieces of 16384,
// 16384 and 7232. A zero length appends nothing and returns true.
bool SCHANNELCLIENT::Encrypt(const char* data, int len, std::string& records)
{
    if (!HaveContext || Sizes.cbMaximumMessage == 0)
        return false;
    std::string buffer;
    int done = 0;
    while (done < len) {
        ULONG piece = static_cast<ULONG>(len - done) < Sizes.cbMaximumMessage ? static_cast<ULONG>(len - done)
                                                                               : Sizes.cbMaximumMessage;
        buffer.assign(Sizes.cbHeader + piece + Sizes.cbTrailer, '\0');
        std::memcpy(&buffer[Sizes.cbHeader], data + done, piece);
        SecBuffer parts[4];
        parts[0] = {Sizes.cbHeader, SECBUFFER_STREAM_HEADER, &buffer[0]};
        parts[1] = {piece, SECBUFFER_DATA, &buffer[Sizes.cbHeader]};
        parts[2] = {Sizes.cbTrailer, SECBUFFER_STREAM_TRAILER, &buffer[Sizes.cbHeader + piece]};
        parts[3] = {0, SECBUFFER_EMPTY, nullptr};
        SecBufferDesc desc = {SECBUFFER_VERSION, 4, parts};
        if (EncryptMessage(&Context, 0, &desc, 0) != SEC_E_OK)
            return false;
        // EncryptMessage may shrink the buffer sizes, so the record length is the sum of the
        // returned sizes, not the buffer length.
        records.append(buffer.data(), parts[0].cbBuffer + parts[1].cbBuffer + parts[2].cbBuffer);
        done += static_cast<int>(piece);
    }
    return true;
}

// Decrypts whole records in place from the front of input and appends their plaintext to plain. An
// incomplete record stays in input and the call still succeeds, to be retried when more bytes
// arrive. closed is set when the server ends the session.
bool SCHANNELCLIENT::Decrypt(std::string& input, std::string& plain, std::string& output, bool* closed)
{
    *closed = false;
    while (!input.empty() && HaveContext) {
        SecBuffer parts[4];
        // DecryptMessage rewrites these parts into header, data, trailer and extra buffers that
        // point into input.
        parts[0] = {static_cast<ULONG>(input.size()), SECBUFFER_DATA, &input[0]};
        for (int i = 1; i < 4; ++i)
            parts[i] = {0, SECBUFFER_EMPTY, nullptr};
        SecBufferDesc desc = {SECBUFFER_VERSION, 4, parts};
        SECURITY_STATUS rc = DecryptMessage(&Context, &desc, 0, nullptr);
        if (rc == SEC_E_INCOMPLETE_MESSAGE)
            return true;
        if (rc != SEC_E_OK && rc != SEC_I_CONTEXT_EXPIRED && rc != SEC_I_RENEGOTIATE) {
            Detail = "DecryptMessage " + Hex(static_cast<DWORD>(rc));
            return false;
        }
        size_t extra = 0;
        // The data buffer points into input, so the plaintext must be copied before input is
        // erased below.
        for (SecBuffer& part : parts) {
            if (part.BufferType == SECBUFFER_DATA && part.cbBuffer > 0)
                plain.append(static_cast<const char*>(part.pvBuffer), part.cbBuffer);
            if (part.BufferType == SECBUFFER_EXTRA)
                extra = part.cbBuffer;
        }
        // Keeps only the extra bytes, which are the start of the next record.
        input.erase(0, input.size() - extra);
        // Any bytes after the close stay in input.
        if (rc == SEC_I_CONTEXT_EXPIRED) {
            *closed = true;
            return true;
        }
        // A TLS 1.3 session ticket or key update: the handshake machinery
        // takes it from the records that follow, and may have an answer.
        if (rc == SEC_I_RENEGOTIATE && !input.empty() && Step(input, output) == STEP_FAILED)
            return false;
    }
    return true;
}

// The shutdown control token makes the next InitializeSecurityContext call produce the closing
// alert. Returns true only if that step appended bytes to output.
bool SCHANNELCLIENT::Shutdown(std::string& output)
{
    if (!HaveContext)
        return false;
    DWORD type = SCHANNEL_SHUTDOWN;
    SecBuffer token = {sizeof type, SECBUFFER_TOKEN, &type};
    SecBufferDesc tokenDesc = {SECBUFFER_VERSION, 1, &token};
    if (ApplyControlToken(&Context, &tokenDesc) != SEC_E_OK)
        return false;
    std::string none;
    std::string before = output;
    Step(none, output);
    return output.size() > before.size();
}

} // namespace

// Credentials are acquired on the first Handshake call, not here. The caller owns the returned
// object.
TLSCLIENT* TLSCLIENT::Create(const char* hostName) { return new SCHANNELCLIENT(hostName); }
