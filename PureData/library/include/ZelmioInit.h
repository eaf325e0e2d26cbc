/// The binding's start-up and the globals it fills: the product symbol, the
/// application manager and the local application, the naming expressions and
/// file-name formats, and (ZelmioSymbols.h) the Pd symbol globals. Externals
/// call zelmio_init from their setup routine before anything else of the
/// binding.
#pragma once

#include <string>

#include "VVBase.h"
#include "VVObject.h"
#include "VVRegex.h"
#include "VVString.h"
#include "VVSymbol.h"

/// The product symbol and the name of the local application: the empty
/// symbol at load, "Zelmio" once start-up has begun. The one definition of
/// this name in the process (the foundation defines none).
extern VVSymbol kVVSym_Zelmio;
/// The application manager made by start-up; an empty handle before.
extern VVObject ZelmioApplicationManager;
/// The local application; an empty handle before a successful start-up.
extern VVObject ZelmioApplication;

/// Naming expressions (ECMAScript, searched, reporting sub-match 1), made by
/// the first successful start-up and never freed; null before. One thread at
/// a time per expression (each keeps its last search).
extern VVRegex* vvRegexForZmod;    ///< "(zmod.)"
extern VVRegex* vvRegexForZcom;    ///< "(z\.)"
extern VVRegex* vvRegexForModel;   ///< "(.model)"
extern VVRegex* vvRegexForModule;  ///< "(.module)"
extern VVRegex* vvRegexForView;    ///< "(.view)"
extern VVRegex* vvRegexForPdpat;   ///< "(.pd)"
extern VVRegex* vvRegexForPdhelp;  ///< "(-help.pd)"
extern VVRegex* vvRegexForBracket; ///< "\[(\d|\d\d|\d\d\d)\]": the digits

/// File-name formats with one "%s" for a class name, made by the first
/// successful start-up and never freed; null before.
extern VVString* ModelPatcherFormat;  ///< "%s.model.pd"
extern VVString* ModelPresetFormat;   ///< "%s.model.presets.txt"
extern VVString* ViewPresetFormat;    ///< "%s.view.presets.txt"
extern VVString* HelpPatcherFormat;   ///< "%s.model"
extern VVString* RefpageFormat;       ///< "%s.model"
extern VVString* DocumentationFormat; ///< "%s.model.html"

extern "C" {

/// Starts the framework for Pd once: the modular layer (with the folder of
/// the foundation library as its library and plug-in folder), the audio
/// library's classes (ramps' function units and audio models need them), Pd's
/// scheduler as the clock "max" and the queue that carries other threads'
/// deliveries to Pd's thread (both kept when a later step fails), the local
/// application "Zelmio", the configuration file, the globals above, the class
/// "zelmio", then one banner line on the console. Later calls return at
/// once. A start-up that fails (the local application cannot be made, a class
/// cannot be created) leaves the binding not started, reports on the console
/// when it was an exception, and the next call runs every step again. No
/// exception leaves it. Pd's thread; not re-entrant.
void zelmio_init();

/// True once a start-up has completed. Any thread.
bool zelmio_is_started();

/// The creation routine of the class "zelmio": a new kit object with no
/// methods of its own; null before start-up made the class. Pd's thread.
void* zelmio_object_new();
/// Its free routine: releases what the kit attached (eobj_free), nothing
/// else. Pd's thread.
void zelmio_object_free(void* object);

} // extern "C"

/// The configuration file for the folder that holds the foundation library:
/// "misc/ZelmioConfiguration.xml" in that folder's parent (a trailing slash
/// of folder is ignored). kVVErrGeneric, path untouched, for an empty or
/// relative folder, or one without a parent ("/").
VVErr zelmio_configuration_path(const std::string& folder, std::string& path);

/// Reads the configuration file of the library folder (see
/// zelmio_configuration_path) into application, as start-up does. A folder
/// that is empty, relative or without a parent gives the one console line
/// "zelmio: no configuration file read: the folder of the foundation library
/// (\"<folder>\") is not an absolute folder with a parent to hold misc/" and
/// kVVErrGeneric; otherwise as zelmio_read_configuration. Throws
/// VVException when no handler can be made. Pd's thread.
VVErr zelmio_load_configuration(const VVObject& application, const std::string& folder);

/// Reads the configuration file at path into application through an XML
/// handler. On failure prints the one console line
/// "error <code> : can't load configuration file  \"<path>\"" and answers the
/// handler's code. Throws VVException when no handler can be made. Pd's
/// thread.
VVErr zelmio_read_configuration(const VVObject& application, const std::string& path);
