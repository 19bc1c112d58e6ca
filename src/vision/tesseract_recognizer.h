// The recognition engine of this system: Tesseract with the simplified-Chinese
// model, tuned for screenshots of chat text.
#pragma once

#include <memory>
#include <string>

#include "vision/recognizer.h"
#include "vision/recognizer_pool.h"
#include "vision/tesseract_options.h"

namespace dunlin {

// An engine that initialises itself on its first recognition (a failure to
// initialise is reported by every recognition as an error). The engine lives
// in a module of its own, loaded on the first call from beside the program;
// when it cannot be loaded, or may not be (see moduleRefusal), the engine
// made instead reports why with every recognition ("text recognition
// unavailable: ...").
std::unique_ptr<Recognizer> makeTesseractRecognizer(TesseractOptions options = {});

// For test and benchmark programs, which are not beside the module: look in
// `folder` (their build tree) too when it is not beside the program. Only
// before the first engine is made; the installed program never calls it.
void allowEngineModuleIn(std::string folder);

// The same from the module at `modulePath`, under the same refusals.
std::unique_ptr<Recognizer> makeTesseractRecognizerFrom(const std::string& modulePath,
                                                        TesseractOptions options = {});

// A pool of such engines, keeping `maxIdle` of them warm. Each reads a whole
// region at the enlargement its caller asks for.
std::shared_ptr<RecognizerPool> makeTesseractPool(TesseractOptions options = {},
                                                  std::size_t maxIdle = 4);

// The pool captures use: regions read band by band (band_reader.h) over such
// engines, as many at once as the machine has processors (at most
// maxReadingEngines). With `remember` (a serve worker) bands already read
// are not read again for the life of the pool. Lines read as Latin script
// only are read again by engines of `latinLanguages` (latin_reading.h);
// none when it is empty.
std::shared_ptr<RecognizerPool> makeReadingPool(bool remember, TesseractOptions options = {},
                                                std::string latinLanguages = "eng");

}  // namespace dunlin
