/// The start-up's steps that are not exported: the symbol globals and the
/// placeholder class "zelmio".
#pragma once

/// Fills every symbol global with gensym of its text. Pd's thread.
void zelmioSymbolsInit();

/// Registers the placeholder Pd class "zelmio" (once; later calls keep the
/// first record). Pd's thread.
void zelmio_object_initclass();
