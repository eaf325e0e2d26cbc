/// Instance numbers written as a name followed by a number in square
/// brackets ("osc[12]"), the formats that rebuild such names, and file names
/// made from the binding's file-name formats.
///
/// A format holds one placeholder, "%d" or "%s", where the instance stood;
/// every other "%" of it is doubled ("%%"). Formats come from patch text, so
/// they are never given to printf: the placeholder is replaced by the
/// instance's text and "%%" read as "%", nothing else.
///
/// Threads: any (Pd's symbol table is Pd's thread only, so the functions
/// that answer a Pd symbol are called there).
#pragma once

#include "VVString.h"
#include "VVSymbol.h"
#include "m_pd.h"

/// The instance number of name ("osc[12]" gives 12; only the first bracket
/// of one to three digits counts), with the number format ("osc%d") and the
/// text format ("osc%s"); 0 and two empty formats when name holds none.
long zelmio_parse_bracket(t_symbol* name, VVString& numberFormat, VVString& textFormat);

/// *out becomes the Pd symbol of format with instance in place; an instance
/// of 0 or less leaves *out as it was.
void zelmio_edit_numeric_instance(VVString format, t_symbol** out, long instance);

/// *out becomes the Pd symbol of format with instance's text in place.
void zelmio_edit_string_instance(VVString format, t_symbol** out, VVString instance);

/// *out becomes the Pd symbol of format with name's text in place (the
/// formats of ZelmioInit.h, such as ModelPresetFormat).
void zelmio_edit_filename(VVString format, VVSymbol name, t_symbol** out);

/// format with its placeholder replaced by text and "%%" read as "%"; a "%"
/// before anything else, or a second placeholder, stays as it is.
VVString zelmioApplyInstanceFormat(const VVString& format, std::string_view text);
