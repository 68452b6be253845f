#pragma once
#include "kit/cout_buffer.h"
#include "kit/flag.h"
#include "kit/format.h"
#include "kit/log.h"
#include "kit/numeric_string_compare.h"
#include "kit/path.h"
