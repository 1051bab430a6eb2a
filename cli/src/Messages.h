// The words for a conversion result, under the name InspectDocument.cpp includes them by.
#pragma once

#include "batch/Messages.h"
