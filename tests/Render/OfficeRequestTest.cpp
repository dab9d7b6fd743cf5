#include "Render/OfficeRequest.h"

#include <gtest/gtest.h>

// The office request's four strings make the trip whole, anything else is refused, and the PDF
// the renderer names must be a plain file name inside the folder it was given.

TEST(OfficeRequestTest, TheRequestMakesTheTripWholeAndMalformedOnesAreRefused)
{
    const OfficeRequest::Request request { QStringLiteral("/usr/bin/soffice"),
        QStringLiteral("/cache/profile-0"), QStringLiteral("/home/ü/Report 1.docx"),
        QStringLiteral("/cache/.work-x") };
    const QByteArray body = OfficeRequest::body(request);
    const auto back = OfficeRequest::parse(body);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->program, request.program);
    EXPECT_EQ(back->profile, request.profile);
    EXPECT_EQ(back->source, request.source);
    EXPECT_EQ(back->outputFolder, request.outputFolder);

    QByteArray lying = body;
    RenderProtocol::appendNumber(lying, 0);
    const QByteArray malformed[] = { QByteArray(), body.left(body.size() - 1), body + 'x',
        lying.mid(body.size()),
        OfficeRequest::body({ request.program, QString(), request.source, request.outputFolder }) };
    for (const QByteArray& bytes : malformed)
        EXPECT_FALSE(OfficeRequest::parse(bytes)) << bytes.toHex().left(40).constData();
    // A string that claims more bytes than there are.
    QByteArray overlong;
    RenderProtocol::appendNumber(overlong, 1000);
    overlong.append("short");
    EXPECT_FALSE(OfficeRequest::parse(overlong));
}

TEST(OfficeRequestTest, OnlyAPlainPdfNameIsTakenFromTheRenderer)
{
    const std::pair<const char*, bool> names[] = {
        { "report.pdf", true },
        { "Report 1.pdf", true },
        { "../report.pdf", false },
        { "sub/report.pdf", false },
        { "/etc/report.pdf", false },
        { "report.txt", false },
        { "", false },
    };
    for (const auto& [name, taken] : names)
        EXPECT_EQ(OfficeRequest::convertedName(QByteArrayView(name)).has_value(), taken) << name;
}
