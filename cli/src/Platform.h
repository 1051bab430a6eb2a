// The platform's file facts and error texts, under the name WriteNew.cpp includes them by.
#pragma once

#include "platform/FileSystem.h"
#include "platform/SystemErrorText.h"
