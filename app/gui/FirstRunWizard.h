// The first-run wizard: three steps that choose the station plugin, where it
// finds the station's data, and the stylesheet of the first graph with the
// station's name, its title. It only
// collects the choices; the main window applies them.
#pragma once

#include <QStringList>
#include <QWizard>

class QComboBox;
class QLineEdit;

class CFirstRunWizard : public QWizard {
    Q_OBJECT

  public:
    // `plugins`: plugin names without ".so"; `stylesheets`: file names.
    CFirstRunWizard(const QStringList& plugins, const QStringList& stylesheets,
                    QWidget* parent = nullptr);

    QString PluginFile() const;  // the chosen name + ".so"
    QString Source() const;
    QString StylesheetFile() const;
    QString StationName() const;
    void SetSource(const QString& source);
    void SetStationName(const QString& name);

    // The plugins of the folders: "*.so" without the extension, without the
    // ODBC and CSV readers, each name once, sorted.
    static QStringList FindPlugins(const QStringList& folders);
    static QStringList FindStylesheets(const QString& folder);

  private:
    QComboBox* m_plugin;
    QLineEdit* m_source;
    QComboBox* m_stylesheet;
    QLineEdit* m_station;
};
