// The SDIF reader: result codes, block reading and headers.
#pragma once

#include "sdif_headers.h"
#include "sdif_read.h"
#include "sdif_result.h"
