// The record buffer: a column store of the time series of up to 57 probes for
// one period, from one source or merged from several. Plugins fill it, the
// core reads it. Quantities the source did not deliver are derived on first
// read; calibration and range filtering are applied once per probe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Abi.h"
#include "Probes.h"

// Calibration and valid range of one probe: 7 fields of 32 bits, 28 bytes in
// the calibration block that contexts receive (57 entries, 1596 bytes).
struct ProbeCalibration {
    int32_t reserved = 0;
    int32_t on = 0;
    float factor = 1;
    float offset = 0;
    float maximum = 0;
    float minimum = 0;
    float replacement = 0;
};

constexpr int kCalibrationEntrySize = 28;
constexpr int kCalibrationBlockSize = kProbeCount * kCalibrationEntrySize;  // 1596

// The calibration block as it travels between the program and a context:
// 57 entries of reserved, on (32-bit ints), factor, offset, maximum, minimum,
// replacement (32-bit floats), each field little-endian. `bytes` holds
// kCalibrationBlockSize bytes.
void DecodeCalibrationBlock(const uint8_t* bytes, ProbeCalibration out[kProbeCount]);
void EncodeCalibrationBlock(const ProbeCalibration table[kProbeCount], uint8_t* bytes);

// Solar radiation estimated from two temperature probes (for stations
// without a solar sensor).
struct SolarEstimate {
    int32_t on = 0;
    uint32_t startTime = 0;
    int32_t referenceProbe = 0;
    int32_t measuringProbe = 0;
    float differenceAtFull = 0;  // Dmax
    float differenceAtZero = 0;  // Dmin
    float fullRadiation = 0;     // R
};

constexpr int kTimeBases = 4;  // series 0..2 for the three sources, 3 always empty
constexpr int kNoTimeBase = 3;

class NB_ABI CData {
    // The record view merges buffers: it reads their series as delivered.
    friend class CDataView;

  public:
    CData();
    virtual ~CData();
    CData(const CData&) = default;
    CData& operator=(const CData&) = default;

    // Empties every series, clears the computed and applied flags and the
    // needs-sorting flag; every probe's time base becomes 3.
    virtual void Clear();
    // Derives the probe if its values are empty; true when it then has values.
    virtual bool ComputeProbe(int probe);
    // Derives the probe if needed and returns its time base; 3 above 56.
    virtual int GetTimeBase(int probe);

    // Filling. A source appends one value to each probe it delivers for every
    // time it appends.
    void SetTimeBase(int base);
    void AppendTime(uint32_t t);
    void AppendValue(int probe, float value);
    // Appends `count` times at once, as AppendTime does one by one.
    void AppendTimes(const uint32_t* times, size_t count);
    // Makes room for `count` more values of a probe and returns the first new
    // slot, for a source that fills a whole column at once; null for a value
    // that is no probe.
    float* AppendValueSlots(int probe, size_t count);

    // Reading. GetValues derives the probe first when `compute` is set, then
    // applies calibration and range filtering once.
    const std::vector<float>& GetValues(int probe, bool compute = true);
    const std::vector<uint32_t>& GetTimes(int probe);
    // The three-hour variation and one-hour rate series; false (and an empty
    // series) for a probe without that capability.
    bool GetVariation(int probe, const std::vector<float>** series);
    bool GetRate(int probe, const std::vector<float>** series);

    // Converts every series to new unit flags and keeps them.
    void ConvertUnits(uint32_t newFlags);

    // Settings, set before the first read.
    uint32_t GetUnits() const { return m_units; }
    void SetUnits(uint32_t flags) { m_units = flags; }
    void SetAltitude(float metres) { m_altitude = metres; }
    void SetHumidexRestricted(bool on) { m_humidexRestricted = on ? 1 : 0; }
    void SetWindChillRestricted(bool on) { m_windChillRestricted = on ? 1 : 0; }
    // Fair, changeable, unsettled, stormy, in hPa; 1030, 1015, 1000 and 985
    // after construction.
    void SetPressureThresholds(const float thresholds[4]);
    void SetSolarThreshold(float wattsPerSquareMetre) { m_solarThreshold = wattsPerSquareMetre; }
    void SetSolarEstimate(const SolarEstimate& estimate) { m_solarEstimate = estimate; }
    void SetForecastHorizon(int hours) { m_forecastHorizon = hours; }
    void SetRangeFilter(bool on) { m_rangeFilter = on ? 1 : 0; }
    void SetCalibration(const ProbeCalibration table[kProbeCount]);
    const ProbeCalibration& GetCalibration(int probe) const { return m_calibration[probe]; }
    bool NeedsSorting() const { return m_needsSorting != 0; }

  protected:
    std::vector<float> m_values[kProbeCount];
    bool m_variationComputed[kProbeCount];
    std::vector<float> m_variation[kProbeCount];
    bool m_rateComputed[kProbeCount];
    std::vector<float> m_rate[kProbeCount];
    int m_currentTimeBase = 0;
    int m_timeBase[kProbeCount];
    std::vector<uint32_t> m_times[kTimeBases];
    int m_needsSorting = 0;
    int m_humidexRestricted = 1;
    int m_windChillRestricted = 1;
    float m_altitude = 0;
    float m_thresholds[4];  // fair, changeable, unsettled, stormy (hPa)
    uint32_t m_units = 0;
    float m_solarThreshold = 100;
    SolarEstimate m_solarEstimate;
    int m_forecastHorizon = 12;
    bool m_calibrationApplied[kProbeCount];
    bool m_filtered[kProbeCount];
    int m_rangeFilter = 0;
    ProbeCalibration m_calibration[kProbeCount];
    // Buffers merged into this one since the last Clear: the time base the
    // next merged source receives.
    int m_mergeCount = 0;

  private:
    // Computes the values of a probe the source did not deliver; false (and
    // nothing written) when its inputs are missing or do not line up.
    bool Derive(int probe, std::vector<float>& out, int& base);
    uint32_t FormulaUnits() const;
    std::vector<float> FormulaInput(int probe);
    void FromFormulaUnits(int probe, std::vector<float>& values) const;
    bool DeriveSolarEstimate(std::vector<float>& out, int& base);
    bool DeriveWeatherIcon(std::vector<float>& out, int& base);
    bool DeriveWeatherForecast(std::vector<float>& out, int& base);
    // True when both probes have the same time base and as many values.
    bool LinedUp(int a, int b) const;
    // The time series of the probe's time base, without deriving it.
    const std::vector<uint32_t>& TimesOf(int probe) const { return m_times[m_timeBase[probe]]; }

    // Probes whose derivation is under way: a derivation reads its inputs with
    // derivation requested, and a probe must not be derived again from inside
    // its own derivation (absolute pressure from relative and back).
    bool m_deriving[kProbeCount] = {};
};
