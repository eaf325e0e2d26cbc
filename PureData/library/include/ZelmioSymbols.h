/// The binding's Pd symbol globals: pointers to Pd's interned symbols of fixed
/// texts (ZelmioSymbolList.h gives every name and text), null until
/// zelmio_init has filled them and then fixed for the process. Read them from
/// any thread after start-up.
#pragma once

#include "m_pd.h"

extern "C" {
#define ZELMIO_PD_SYMBOL(global, text) extern t_symbol* global;
#include "ZelmioSymbolList.h"
#undef ZELMIO_PD_SYMBOL
}
