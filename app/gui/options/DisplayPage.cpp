// The graph renderer page: the device and antialiasing the renderer starts
// with, the size of its drawing surface, and how graphs plot their series.
// Nimbulo draws in software: the core offers the device types it can serve
// (all three alike) and the antialiasing it can do (off, on). The renderer
// takes the device, antialiasing and size at the next start; the point limit
// and the smoothing reach the graphs when the dialog is confirmed.
#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

#include "CoreInterface.h"
#include "GraphCommands.h"
#include "GuiText.h"
#include "NimbuloApp.h"
#include "options/OptionsPages.h"
#include "options/PageLayout.h"

namespace {

constexpr int kCapsEntryInts = 19;  // type, usable, multisample types 0..16
constexpr int kMultisampleTypes = 17;
constexpr int kSizeMin = 64;
constexpr int kSizeMax = 2048;
constexpr int kPointsMin = 10;

// The device types in the order they are offered, with their texts.
struct Device {
    int type;
    int text;
    const char* fallback;
};
const Device kDevices[] = {
    {1, 46, "Hardware renderer"},
    {3, 47, "Software renderer"},
    {2, 48, "Reference renderer"},
};

int ClampSize(int value) {
    return std::clamp(value, kSizeMin, kSizeMax);
}

class CDisplayPage : public COptionsPage {
  public:
    CDisplayPage(const OptionsPageContext& context, QWidget* parent)
        : COptionsPage(parent), m_app(context.app), m_options(context.options) {
        QVBoxLayout* column = options::PageColumn(this);
        QFormLayout* renderer =
            options::AddGroup(column, gui::Text(6169, "Renderer (from the next start)"), this);
        m_device = new QComboBox(this);
        m_device->setObjectName(QStringLiteral("deviceType"));
        renderer->addRow(gui::Text(6170, "Device:"), m_device);
        m_antialiasing = new QComboBox(this);
        m_antialiasing->setObjectName(QStringLiteral("antialiasing"));
        renderer->addRow(gui::Text(6171, "Antialiasing:"), m_antialiasing);
        m_width = new options::CNumberField(QStringLiteral("dxWidth"), true, this);
        renderer->addRow(gui::Text(6172, "Largest graph width (pixels):"), m_width);
        m_height = new options::CNumberField(QStringLiteral("dxHeight"), true, this);
        renderer->addRow(gui::Text(6173, "Largest graph height (pixels):"), m_height);
        auto* note =
            new QLabel(gui::Text(6174,
                                 "Nimbulo draws its graphs in software: the device types draw "
                                 "alike. A graph larger than the drawing surface is cut off."),
                       this);
        note->setWordWrap(true);
        note->setForegroundRole(QPalette::PlaceholderText);
        renderer->addRow(note);

        QFormLayout* plotting = options::AddGroup(column, gui::Text(6175, "Plotting"), this);
        m_points = new options::CNumberField(QStringLiteral("maxPoints"), true, this);
        plotting->addRow(gui::Text(6176, "Most points per series:"), m_points);
        m_smoothing = new QComboBox(this);
        m_smoothing->setObjectName(QStringLiteral("interpolation"));
        m_smoothing->addItem(gui::Text(6177, "Straight lines between the values"), kSmoothingNone);
        m_smoothing->addItem(gui::Text(6178, "Smooth curves (spline)"), kSmoothingSpline);
        plotting->addRow(gui::Text(6179, "Series:"), m_smoothing);
        connect(m_device, &QComboBox::currentIndexChanged, this, &CDisplayPage::FillAntialiasing);
        column->addStretch();
    }

    void Load() override {
        m_caps.assign(std::size(kDevices) * kCapsEntryInts, 0);
        for (size_t n = 0; n < std::size(kDevices); ++n)
            m_caps[n * kCapsEntryInts] = kDevices[n].type;
        m_device->blockSignals(true);
        m_device->clear();
        bool failed = false;
        try {
            // Takes no lock and reads no station data: asked from here.
            if (m_app.GetCore()->GetD3DGraphCaps(m_caps.data(),
                                                 static_cast<int>(std::size(kDevices))) == 0)
                m_caps.assign(m_caps.size(), 0);
        } catch (const CCoreException&) {
            failed = true;
        }
        if (failed) {
            m_device->addItem(gui::Text(6180, "Unavailable"));
        } else {
            for (size_t n = 0; n < std::size(kDevices); ++n) {
                if (m_caps[n * kCapsEntryInts + 1] != 0)
                    m_device->addItem(gui::Text(kDevices[n].text, kDevices[n].fallback),
                                      kDevices[n].type);
            }
            if (m_device->count() == 0)
                m_device->addItem(gui::Text(6181, "Not available"));
        }
        m_device->setCurrentIndex(m_device->findData(m_options.deviceType));
        m_device->blockSignals(false);
        FillAntialiasing();
        if (failed)
            m_antialiasing->addItem(gui::Text(6180, "Unavailable"));
        m_antialiasing->setCurrentIndex(m_antialiasing->findData(m_options.multiSampleType));

        m_width->SetInt(ClampSize(m_options.dxWidth));
        m_height->SetInt(ClampSize(m_options.dxHeight));
        m_points->SetInt(std::max(m_options.maxPoints, kPointsMin));
        m_storedSmoothing = m_options.interpolation;
        const int shown = m_smoothing->findData(m_options.interpolation);
        m_smoothing->setCurrentIndex(shown >= 0 ? shown : 0);
        m_smoothingShown = m_smoothing->currentIndex();
    }

    QString Check() const override {
        for (const options::CNumberField* field : {m_width, m_height, m_points}) {
            bool ok = false;
            field->Int(&ok);
            if (!ok)
                return gui::Text(6182,
                                 "The sizes and the point limit of the graph "
                                 "renderer must be whole numbers.");
        }
        return {};
    }

    void Commit() override {
        // Without a choice (no device answered) the stored values stay.
        if (m_device->currentData().isValid())
            m_options.deviceType = m_device->currentData().toInt();
        if (m_antialiasing->currentData().isValid())
            m_options.multiSampleType = m_antialiasing->currentData().toInt();
        m_options.dxWidth = ClampSize(m_width->Int());
        m_options.dxHeight = ClampSize(m_height->Int());
        m_options.maxPoints = std::max(m_points->Int(), kPointsMin);
        // Smoothing modes that draw alike share an entry: an untouched list
        // keeps the stored mode.
        if (m_smoothing->currentIndex() != m_smoothingShown)
            m_options.interpolation = m_smoothing->currentData().toInt();
        else
            m_options.interpolation = m_storedSmoothing;
    }

  private:
    // The antialiasing the chosen device can do, in increasing order.
    void FillAntialiasing() {
        m_antialiasing->clear();
        const int type = m_device->currentData().isValid() ? m_device->currentData().toInt() : 0;
        for (size_t n = 0; n < std::size(kDevices); ++n) {
            if (kDevices[n].type != type || m_caps[n * kCapsEntryInts + 1] == 0)
                continue;
            for (int sample = 0; sample < kMultisampleTypes; ++sample) {
                if (m_caps[n * kCapsEntryInts + 2 + static_cast<size_t>(sample)] == 0)
                    continue;
                m_antialiasing->addItem(
                    sample == 0 ? gui::Text(6183, "Off")
                                : gui::Format(6184, "On ({0} X)", {QString::number(sample)}),
                    sample);
            }
        }
        if (m_antialiasing->count() > 0)
            m_antialiasing->setCurrentIndex(0);
    }

    CNimbuloApp& m_app;
    CNBOptions& m_options;
    QComboBox* m_device;
    QComboBox* m_antialiasing;
    options::CNumberField* m_width;
    options::CNumberField* m_height;
    options::CNumberField* m_points;
    QComboBox* m_smoothing;
    std::vector<int> m_caps;
    int m_storedSmoothing = 0;
    int m_smoothingShown = 0;
};

}  // namespace

COptionsPage* MakeDisplayPage(const OptionsPageContext& context, QWidget* parent) {
    return new CDisplayPage(context, parent);
}
