// The folder of monthly archive files the console reader fills: the shared
// folder writer under the names the console reader's code uses.
#pragma once

#include "WdatFolder.h"

namespace console {

using wdat::CArchiveFolder;
using wdat::DownloadedRecord;
using wdat::LoadStoredMonth;
using wdat::MinuteOfPlacement;
using wdat::Placement;
using wdat::PlaceRecord;

}  // namespace console
