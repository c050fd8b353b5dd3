#pragma once

#include "platform/message_sink.h"

#include <QLocale>
#include <QString>

// The language of the message boxes. Their texts are written in Russian; under a locale whose
// language is not Russian the English catalogue (app/translations/moxtrel_en.ts, built into the
// program) is installed on the application, so the boxes speak English. Menus, captions and the
// command line are English in every locale.

// Installs the catalogue that fits locale on the running application, replacing the one a
// previous call installed. Returns whether the boxes now speak English.
bool useMessageLanguage(const QLocale& locale);

// A message's text and note in the current language, arguments in place.
QString messageText(const UserMessage& message);
QString messageNote(const UserMessage& message);
// The caption of the error box: "Ошибка!", or its translation.
QString errorCaption();
