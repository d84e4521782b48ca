// orderoutput: print, save and mail the order.
#include "orderoutput.h"

#include <cstdio>
#include <cstdlib>

#include "email.h"
#include "order.h"
#include "torvo.h"

namespace {

// The values are the field numbers in string 3191's "|" list, so OperationMessage can pick the
// operation's name with them directly.
enum { OPERATION_PRINTING = 1, OPERATION_SAVING = 2 };

// Returns field n of a "|"-separated language string, counted from 0.
STRING Field(const STRING& list, int n) { return list.Token(n, "|", TOKENFLAG_EMPTY); }

// String 3192 or 3193 with the operation's name in place of "$OPERATION".
STRING OperationMessage(ORDEROUTPUTHOST& host, int stringId, int operation)
{
    STRING message = host.Text(stringId);
    message.Replace("$OPERATION", Field(host.Text(ORDER_STRING_OPERATIONS), operation));
    return message;
}

} // namespace

void PrintOrder(ORDEROUTPUTHOST& host, const STRING& text, bool& done)
{
    // If the printer dialog is cancelled, or the run is unattended, this returns with no message
    // and leaves done as it was.
    if (!host.ChoosePrinter())
        return;
    if (!host.PrintText(text)) {
        LogLine("PrintOrder the print job failed\n");
        host.ShowError(OperationMessage(host, ORDER_STRING_FAILED, OPERATION_PRINTING));
        return;
    }
    host.ShowInfo(OperationMessage(host, ORDER_STRING_DONE, OPERATION_PRINTING));
    // Only a successful print sets the flag, and nothing here clears it.
    done = true;
}

STRING OrderFileName(const STRING& appName, const STRING& word)
{
    // Example: appName "Demo" and word "order" give ".\Demo-order.txt", a name in the current
    // folder.
    STRING name(".\\");
    name += appName;
    name += "-";
    name += word;
    name += ".txt";
    return name;
}

bool WriteOrderFile(const char* fileName, const STRING& text)
{
    // Binary mode writes the CR LF line ends and form feeds byte for byte. A null name is handled
    // like a file that cannot be created.
    FILE* file = fileName ? std::fopen(fileName, "wb") : nullptr;
    if (file == nullptr) {
        LogLine("WriteOrderFile cannot create %s\n", fileName ? fileName : "<NULL>");
        return false;
    }
    size_t length = (size_t)text.Length();
    // Empty text skips fwrite and leaves an empty file.
    bool written = length == 0 || std::fwrite(text.Buffer, 1, length, file) == length;
    // A full disk shows only when the buffered bytes go out on closing.
    written = std::fclose(file) == 0 && written;
    if (!written) {
        LogLine("WriteOrderFile cannot write %s whole\n", fileName);
        std::remove(fileName);   // no half order under the chosen name
    }
    return written;
}

void SaveOrder(ORDEROUTPUTHOST& host, STRINGARRAY& order, const STRING& text, bool& done)
{
    STRING initial = OrderFileName(OrderLookup(order, "AppName", ""), host.Text(ORDER_STRING_FILEWORD));
    STRING fileName = host.ChooseSaveFile(host.Text(ORDER_STRING_SAVETITLE), initial);
    // A cancelled save dialog gives null, so this returns with no message and done unchanged.
    if (!fileName.NotNull())
        return;
    if (!WriteOrderFile(fileName, text)) {
        host.ShowError(OperationMessage(host, ORDER_STRING_FAILED, OPERATION_SAVING));
        return;
    }
    LogLine("SaveOrder %d bytes in %s\n", text.Length(), (const char*)fileName);
    host.ShowInfo(OperationMessage(host, ORDER_STRING_DONE, OPERATION_SAVING));
    done = true;
}

bool OrderMayBeMailed(STRINGARRAY& order)
{
    // A missing UserPayMethod reads as "", which atoi turns into 0, so that order may be mailed;
    // only 3, 4 and 5 are refused.
    int method = std::atoi(OrderLookup(order, "UserPayMethod", ""));
    return method != 3 && method != 4 && method != 5;
}

STRING OrderMailSubject(STRINGARRAY& order, const STRING& word)
{
    // Example: "Demo", "2.1" and "Order" give "Demo 2.1 Order". A null word adds nothing after the
    // second space.
    return OrderLookup(order, "AppName", "") || " " || OrderLookup(order, "AppVersion", "") || " " || (word.NotNull() ? word : STRING(""));
}

void MailOrder(ORDEROUTPUTHOST& host, STRINGARRAY& order, STRINGARRAY& distributor, const STRING& text, bool& done)
{
    if (!OrderMayBeMailed(order)) {
        host.ShowInfo(host.Text(ORDER_STRING_NOMAIL));
        return;
    }
    // DistributorEmail is a "|" list, and both its field 0 and its field 1 go into the mail.
    STRING mailbox = OrderLookup(distributor, "DistributorEmail", "");
    EMAIL mail(OrderLookup(order, "UserEmail", ""), Field(mailbox, 0), OrderMailSubject(order, Field(host.Text(ORDER_STRING_SUBJECT), 1)),
               text, Field(mailbox, 1));
    // The order holds card data: it goes out encrypted or not at all.
    if (!mail.EncryptBody(host.Text(ORDER_STRING_ENVELOPEKEY), ORDER_ATTACHMENT)) {
        LogLine("MailOrder no envelope: the order is not mailed\n");
        host.ShowError(host.Text(ORDER_STRING_NOENVELOPE));
        return;
    }
    // The flag is assigned here rather than only set, so a send that did not go out clears a flag
    // that an earlier print or save set.
    done = host.SendMail(mail);
    LogLine("MailOrder %s\n", done ? "sent" : "not sent");
}
