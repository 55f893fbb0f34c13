// The SDIF library: result codes, block reading and headers (the reader the
// converter uses), the format's constants, the walk over whole files, and
// the writer.
#pragma once

#include "sdif_format.h"
#include "sdif_headers.h"
#include "sdif_partials.h"
#include "sdif_read.h"
#include "sdif_result.h"
#include "sdif_walk.h"
#include "sdif_write.h"
