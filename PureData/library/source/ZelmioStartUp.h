/// The start-up's steps that are not exported (hidden from the library's
/// symbol table): the symbol globals and the placeholder class "zelmio".
#pragma once

/// Fills every symbol global with gensym of its text. Pd's thread.
__attribute__((visibility("hidden"))) void zelmioSymbolsInit();

/// Registers the placeholder Pd class "zelmio" (once; later calls keep the
/// first record). Pd's thread.
__attribute__((visibility("hidden"))) void zelmio_object_initclass();
