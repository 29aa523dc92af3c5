// Everything a host needs to make, read and extend extension-data records.
#pragma once

#include "meridel/Version.h"
#include "meridel/envelope/Base64.h"
#include "meridel/envelope/Serialization.h"
#include "meridel/envelope/TypeIdentifiers.h"
#include "meridel/inspect/ContentCheck.h"
#include "meridel/records/MdlNfyNotificationExtensionData.h"
#include "meridel/records/MdlNodeIdExtensionData.h"
#include "meridel/records/MdlSelvaneExtensionData.h"
#include "meridel/records/MdlSheetMetalExtensionData.h"
#include "meridel/records/RecordKinds.h"
#include "meridel/stream/DataStream.h"
#include "meridel/stream/IOStream.h"
#include "meridel/stream/Primitives.h"
#include "meridel/text/GuidText.h"
#include "meridel/text/WideText.h"
