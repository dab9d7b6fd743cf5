#pragma once

#include <QString>
#include <QStringView>

// How much of a text the preview lays out in one go on the GUI thread. A text view lays out a
// paragraph as a whole when it first shows any of it, in time that grows faster than its length
// for text without spaces, with combining marks or in wide scripts (4,000 such characters take
// a few milliseconds, 16,000 up to a fifth of a second, a quarter of a million seconds), and it
// builds its document in time that grows with the number of characters. The head stops before
// either gets long: a longer text shows its beginning, and the rest stays where it is.
namespace TextHead {

// Characters laid out at most.
constexpr qsizetype maxLength = 64 * 1000;
// Characters of one paragraph laid out at most.
constexpr qsizetype maxParagraphLength = 4000;

// How many characters of `text` the head holds: all of them when the text keeps within both
// bounds, else the characters before the first bound reached. A cut never falls inside a
// surrogate pair or between the two characters of a CR LF line break.
qsizetype length(QStringView text);

// The note under a head that is not the whole text: "Showing the first 4,000 of 20,971,520
// characters."
QString note(qsizetype shown, qsizetype total);

} // namespace TextHead
