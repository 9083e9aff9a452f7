// From the console's 52-byte archive record to the 88-byte record of the
// monthly archive files: fields, units, "no data" values and the day a
// record belongs to.
#pragma once

#include <cstdint>

#include "ArchiveFolder.h"
#include "ConsoleProtocol.h"
#include "WdatWriter.h"

namespace console {

// The rain collector type of the archive's rain field for the console's
// setup bits (EEPROM 0x2B, bits 5-4: 0.01 in, 0.2 mm, 0.1 mm).
uint16_t CollectorOfSetupBits(uint8_t setupBits);

// The archive record of a console record. The archive keeps humidity and
// wind speed in tenths; a value the console dashed (no reading in the
// interval) becomes the archive's "no data", which the archive reader turns
// into a missing value rather than a number such as 3276.7 °F.
wdat::ArchiveRecord ToArchiveRecord(const ConsoleRecord& record, int intervalMinutes,
                                    uint16_t collector, int timeOfDay);

}  // namespace console
