// From the console's 52-byte archive record to the 88-byte record of the
// monthly archive files: fields, units, "no data" values and the day a
// record belongs to.
#pragma once

#include <cstdint>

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

// Where the record stamped at console minute `minute` (the end of its
// interval) goes: the record stamped 00:00 ends the day before, as its time
// of day 1440, in the previous month's file on the 1st.
struct Placement {
    int year = 0, month = 0, day = 0;
    int timeOfDay = 0;  // 1..1440
};
Placement PlaceRecord(int64_t minute);
// The console minute a record of that day and time of day was stamped at.
int64_t MinuteOfPlacement(int year, int month, int day, int timeOfDay);

}  // namespace console
