// The SMTP client against a scripted peer on 127.0.0.1: the server's side of
// the dialogue is the fuzzer's bytes, sent whole as soon as the client
// connects, after which the peer reads what comes and hangs up. Any replies
// (continuation lines, long lines, bare line feeds, AUTH challenges, a hang-up
// anywhere) must end the dialogue in bounded time with a NUL-terminated result,
// and the mail may count as accepted only after enough replies for the whole
// dialogue.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "email.h"
#include "fuzzsupport.h"

using fuzzsupport::Check;
using fuzzsupport::Fail;

namespace {

// One listening socket for the whole run; each run's script is handed to the
// thread that serves the next connection.
class PEER {
public:
    PEER()
    {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            listen(listener, 4) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            Fail("cannot listen on 127.0.0.1");
        port = ntohs(address.sin_port);
    }

    int Port() const { return port; }

    // Serves one connection with script in a thread of its own.
    std::thread Serve(const std::string& script)
    {
        return std::thread([this, script] {
            int s = accept(listener, nullptr, nullptr);
            if (s < 0)
                return;
            size_t sent = 0;
            while (sent < script.size()) {
                ssize_t n = send(s, script.data() + sent, script.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += static_cast<size_t>(n);
            }
            shutdown(s, SHUT_WR);
            // Take what the client writes until it hangs up or goes quiet.
            timeval quiet = {0, 20000};
            setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &quiet, sizeof quiet);
            char sink[4096];
            while (recv(s, sink, sizeof sink, 0) > 0) {
            }
            close(s);
        });
    }

private:
    int listener = -1;
    int port = 0;
};

PEER& Peer()
{
    static PEER* peer = new PEER;
    return *peer;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::Init();
    fuzzsupport::BoundAssertLog();
    std::string script(reinterpret_cast<const char*>(data), size);
    std::string host = "127.0.0.1:" + std::to_string(Peer().Port());
    EMAIL mail("customer@example.com", "orders@example.com", "Order", "Line one\n.dot line\n", host.c_str());
    mail.SetUser("user");
    mail.SetPassword("secret");
    mail.CommandTimeout = 100;

    std::thread server = Peer().Serve(script);
    char result[EMAIL::RESULTSIZE + 1];
    std::memset(result, 'x', sizeof result);
    bool accepted = mail.SendMail(mail.BuildMessage(0), result, EMAIL::RESULTSIZE, 100);
    server.join();

    Check(std::memchr(result, 0, EMAIL::RESULTSIZE) != nullptr, "result not NUL-terminated");
    Check(result[EMAIL::RESULTSIZE] == 'x', "result written past its size");
    // Greeting, EHLO, MAIL, RCPT, DATA and "." each need a reply; the last
    // may end with the hang-up instead of a line feed.
    long lines = std::count(script.begin(), script.end(), '\n');
    Check(!accepted || lines >= 5, "accepted without a reply to every step");
    return 0;
}
