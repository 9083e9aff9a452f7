#include "AsmerUpload.h"

#include <cctype>

#include "AsmerTemplate.h"
#include "FtpClient.h"

namespace {

// "name:port" split when the part after the last ":" is a port number (an
// IPv6 address keeps its colons unless it is bracketed).
void SplitServer(const std::string& text, std::string* host, int* port) {
    *host = text;
    *port = 21;
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon + 1 == text.size() || colon + 6 < text.size())
        return;
    if (text.find(':') != colon && text.front() != '[')
        return;  // a bare IPv6 address
    int number = 0;
    for (size_t i = colon + 1; i < text.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(text[i])) == 0)
            return;
        number = number * 10 + (text[i] - '0');
    }
    if (number < 1 || number > 65535)
        return;
    *host = text.substr(0, colon);
    if (host->size() > 2 && host->front() == '[' && host->back() == ']')
        *host = host->substr(1, host->size() - 2);
    *port = number;
}

// The client's texts may span lines; a log line holds one.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}

}  // namespace

bool CFtpAsmerUploader::Upload(const AsmerSettings& settings, const std::string& text,
                               std::string* error) {
    std::string host;
    int port = 21;
    SplitServer(settings.server, &host, &port);
    CFTP ftp;
    ftp.SetStopFlag(m_stop);
    if (!ftp.Connect(host, port, settings.username, settings.password, !settings.active)) {
        *error = OneLine(ftp.GetError());
        return false;
    }
    std::string path = settings.directory;
    while (!path.empty() && (path.back() == '/' || path.back() == '\\'))
        path.pop_back();
    path += path.empty() ? kAsmerFileName : std::string("/") + kAsmerFileName;
    const bool sent = ftp.UploadBuffer(text.data(), text.size(), path);
    if (!sent)
        *error = OneLine(ftp.GetError());
    ftp.Disconnect();
    return sent;
}
