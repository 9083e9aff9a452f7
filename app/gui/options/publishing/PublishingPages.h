// The options dialog's pages of the publishing services: the FTP server, the
// scheduled FTP exports with their entry dialogs, the real-time export, the
// HTTP server and the weather networks.
#pragma once

#include "options/OptionsPage.h"

COptionsPage* MakeFtpPage(const OptionsPageContext& context, QWidget* parent);
COptionsPage* MakeFtpExportsPage(const OptionsPageContext& context, QWidget* parent);
COptionsPage* MakeFtpRealTimePage(const OptionsPageContext& context, QWidget* parent);
COptionsPage* MakeHttpPage(const OptionsPageContext& context, QWidget* parent);
COptionsPage* MakeWebsitePage(const OptionsPageContext& context, QWidget* parent);
