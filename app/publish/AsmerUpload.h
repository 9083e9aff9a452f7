// ASMER's file put on the network's FTP server with the program's FTP
// client: connect, write the file into the account's folder, disconnect.
#pragma once

#include <atomic>

#include "NetworkUploads.h"

class CFtpAsmerUploader : public CAsmerUploader {
  public:
    // `stop` (may be null) ends a connection or transfer in progress.
    explicit CFtpAsmerUploader(const std::atomic<bool>* stop) : m_stop(stop) {}

    // The server is `FTP` ("name", or "name:port" for a port other than 21),
    // passive unless `Active`; the file goes to `Directory` (relative to the
    // account's folder; missing folders are made) as AsMER_nimbulo.txt.
    bool Upload(const AsmerSettings& settings, const std::string& text,
                std::string* error) override;

  private:
    const std::atomic<bool>* m_stop;
};
