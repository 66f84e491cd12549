/*
 * Asks a configured address for a version file and, when it offers a newer number than this
 * build's, puts a question dialog over the window and opens the offer's address if the user
 * agrees. check sends the request, and answered receives each reply through the network manager's
 * finished signal. The dialog runner and the URL opener are held as functions, so the question and
 * the opening go through members rather than direct calls. Nothing is sent while url_ is empty.
 */
#include "update_checker.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "feedback.h"
#include "version_file.h"

namespace vistamo::app {

UpdateChecker::UpdateChecker(QWidget* window, std::function<int(ui::Feedback&)> runDialog)
    : QObject(nullptr), window_(window), runDialog_(std::move(runDialog)) {
    // The default opener hands the address to the desktop's handler.
    openUrl_ = [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

void UpdateChecker::check() {
    if (url_.isEmpty())
        return;  // no update address in this build: nothing is sent
    if (!network_) {
        // The manager is made once, on the first check, and is owned by this object. The finished
        // connection is made only here, so later checks do not call answered more than once per
        // reply.
        network_ = new QNetworkAccessManager(this);
        connect(network_, &QNetworkAccessManager::finished, this, &UpdateChecker::answered);
    }
    QNetworkRequest request(QUrl(url_, QUrl::TolerantMode));
    // A transfer that stalls for 15 s is aborted and ends with an error, which answered drops.
    request.setTransferTimeout(15000);
    QNetworkReply* reply = network_->get(request);
    // A version file is a few lines: a longer answer is no version file.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        // Aborting ends the reply with an error, so answered ignores an oversized answer.
        if (received > kVersionFileLimit)
            reply->abort();
    });
}

void UpdateChecker::answered(QNetworkReply* reply) {
    // Queued before the early returns, so every reply is deleted whichever way answered leaves.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError)
        return;
    UpdateOffer offer;
    // At most one byte more than the limit is read, which leaves parseVersionFile able to tell
    // that an answer is too long.
    if (!parseVersionFile(reply->read(kVersionFileLimit + 1), offer))
        return;
    // Only a strictly greater number is offered; the same number or a lower one stays silent.
    if (offer.number <= kVersionNumber)
        return;
    ui::Feedback dialog(window_);
    dialog.setLeastSize(QSize(400, 250));
    const QString title = QStringLiteral("Orvex");  // notr: the update's own title line
    dialog.makeQuestion(tr("A software update is available. Proceed to download the update?"), title);
    // Only a result of 1 from the dialog runner counts as consent.
    if (runDialog_(dialog) == 1)
        openUrl_(offer.address);
}

}  // namespace vistamo::app
