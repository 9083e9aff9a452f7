#include "ServiceFactory.h"

#include "LogChannels.h"
#include "NimbuloApp.h"

// Each service joins as soon as its class is part of the program: its header
// comes with its source file and its line in the program's source list.
#if __has_include("FtpExports.h")
#include "FtpExports.h"
#define NB_HAVE_FTP_EXPORTS 1
#endif
#if __has_include("FtpRealTime.h")
#include "FtpRealTime.h"
#define NB_HAVE_FTP_REAL_TIME 1
#endif
#if __has_include("WebsiteExports.h")
#include "WebsiteExports.h"
#define NB_HAVE_WEBSITE_EXPORTS 1
#endif
#if __has_include("WebServer.h")
#include "WebServer.h"
#define NB_HAVE_WEB_SERVER 1
#endif

namespace {

// A service whose log the log viewer shows for as long as the service
// exists.
class CChannelService : public CPublishService {
  public:
    CChannelService(std::unique_ptr<CPublishService> service, CTraceLog& log)
        : m_service(std::move(service)), m_log(log) {
        CLogChannels::Get().Register(m_log.GetLogNumber(), &m_log);
    }
    ~CChannelService() override { CLogChannels::Get().Unregister(m_log.GetLogNumber(), &m_log); }
    const char* GetName() const override { return m_service->GetName(); }
    int GetMessageNumber() const override { return m_service->GetMessageNumber(); }
    bool Start(int delaySeconds) override { return m_service->Start(delaySeconds); }
    void Stop() override { m_service->Stop(); }
    bool IsRunning() const override { return m_service->IsRunning(); }
    bool IsStarting() const override { return m_service->IsStarting(); }
    std::string GetError() const override { return m_service->GetError(); }

  private:
    std::unique_ptr<CPublishService> m_service;
    CTraceLog& m_log;
};

}  // namespace

std::unique_ptr<CPublishService> MakePublishService(CNimbuloApp& app, int message,
                                                    CServiceListener& listener) {
    switch (message) {
#ifdef NB_HAVE_FTP_EXPORTS
        case kFtpExportsMessage: {
            auto service = std::make_unique<CFTPExports>(app, listener);
            CTraceLog& log = service->GetLog();
            return std::make_unique<CChannelService>(std::move(service), log);
        }
#endif
#ifdef NB_HAVE_FTP_REAL_TIME
        case kRealTimeMessage: {
            auto service = std::make_unique<CFTPRealTime>(app, listener);
            CTraceLog& log = service->GetLog();
            return std::make_unique<CChannelService>(std::move(service), log);
        }
#endif
#ifdef NB_HAVE_WEBSITE_EXPORTS
        case kNetworkUploadsMessage: {
            auto service = std::make_unique<CWebsiteExports>(app, listener);
            CTraceLog& log = service->GetLog();
            return std::make_unique<CChannelService>(std::move(service), log);
        }
#endif
#ifdef NB_HAVE_WEB_SERVER
        case kHttpServerMessage: {
            auto service = std::make_unique<CWebServer>(app, listener);
            CTraceLog& log = service->GetLog();
            return std::make_unique<CChannelService>(std::move(service), log);
        }
#endif
        default: break;
    }
    (void)app;
    (void)listener;
    return nullptr;
}

const char* PublishServiceName(int message) {
    switch (message) {
        case kFtpExportsMessage: return "the FTP exports";
        case kRealTimeMessage: return "the real-time export";
        case kNetworkUploadsMessage: return "the weather network uploads";
        case kHttpServerMessage: return "the HTTP server";
        default: return "the service";
    }
}
