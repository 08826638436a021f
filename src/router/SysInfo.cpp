/*
 * Fills a wireless channel list once. It reads the router's system-information page and takes the
 * hexadecimal mask after "C=" in the "A-String" field. It adds one item per set bit; if any of
 * that fails or yields nothing, it adds channels 1 to 13 instead.
 */
#include "router/SysInfo.h"

#include "router/RouterRequests.h"
#include "state/WizardState.h"

#include <QComboBox>

namespace quvo {

bool FillChannelList(QComboBox& channels) {
    if (channels.count() > 0)
        return true;
    bool fromRouter = false;
    static ReplyBuffer page;
    CommandUrl url("%s/sysinfo.htm", wizardState().routerUrl.view());
    if (FetchRouterPage(url.text(), wizardState().adminPassword.view(), page)) {
        std::string value;
        if (ExtractField(page.data(), "A-String", "C=", ";", value)) {
            if (const auto mask = ParseChannelMask(value)) {
                for (const std::string& ch : ChannelsOfMask(*mask, value.size()))
                    channels.addItem(QString::fromStdString(ch));
                fromRouter = channels.count() > 0;
            }
        }
    }
    if (!fromRouter)
        for (int ch = 1; ch <= 13; ++ch)
            channels.addItem(QString::number(ch));
    // findText gives -1 when no item reads "6", and index -1 leaves nothing selected.
    channels.setCurrentIndex(channels.findText(QStringLiteral("6")));
    return fromRouter;
}

} // namespace quvo
