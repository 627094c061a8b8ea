// Everything the program uses of the platform layer.
#pragma once

#include "pm/pmbase.h"
#include "pm/pmcnr.h"
#include "pm/pmdlg.h"
#include "pm/pmdos.h"
#include "pm/pmdrag.h"
#include "pm/pmhelp.h"
#include "pm/pmmenu.h"
#include "pm/pmres.h"
#include "pm/pmshl.h"
#include "pm/pmwin.h"
