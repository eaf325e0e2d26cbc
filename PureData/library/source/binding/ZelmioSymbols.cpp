/*
 * Defines the global symbols of ZelmioSymbolList.h, which stay null until zelmioSymbolsInit fills
 * them through gensym.
 */
#include "ZelmioSymbols.h"

#include "ZelmioStartUp.h"

extern "C" {
#define ZELMIO_PD_SYMBOL(global, text) t_symbol* global = nullptr;
#include "ZelmioSymbolList.h"
#undef ZELMIO_PD_SYMBOL
}

void zelmioSymbolsInit() {
#define ZELMIO_PD_SYMBOL(global, text) global = gensym(text);
#include "ZelmioSymbolList.h"
#undef ZELMIO_PD_SYMBOL
}
