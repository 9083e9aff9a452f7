// The FTP real-time page: the one small file kept close to live on the
// server. The page edits a copy of the real-time entry and puts it back at
// commit.
#pragma once

#include "NBOptions.h"
#include "options/OptionsPage.h"

class QCheckBox;
class QLineEdit;
class QSpinBox;

namespace publishing {
class CPathField;
}

// The shortest real-time interval, in seconds.
inline constexpr int kMinRealTimeInterval = 5;
// The entry type the real-time export is stored with.
inline constexpr int kRealTimeType = 3;

class CTabFTPRealTime : public COptionsPage {
  public:
    CTabFTPRealTime(const OptionsPageContext& context, QWidget* parent);

    void Load() override;
    void Commit() override;

  private:
    CNBOptions& m_options;
    ExportEntry m_entry;
    QCheckBox* m_atStartup;
    QSpinBox* m_interval;
    QLineEdit* m_remoteFile;
    publishing::CPathField* m_template;
};
