// One live GPU offer in the marketplace's list: a button that picks it, its texts brought up to date in place.
#pragma once

#include <QPushButton>

#include "features/cloud_mode/data/models/marketplace_offer.h"

class ElidingLabel;
class QLabel;

// The row of one offer: its mark (chosen or not), GPU name, "★ Recommended" when it is the
// suggestion, VRAM, location, hourly rate and the line of figures below. Whether it is the
// chosen or the recommended one and whether it has a location are its build (shape()); a
// new offer of the same shape only changes its texts (setOffer). Made without reading the
// style: finish() sizes it once it is polished.
class OfferRow : public QPushButton
{
    Q_OBJECT
public:
    OfferRow(const MarketplaceOffer &offer, bool selected, bool recommended, QWidget *parent = nullptr);

    // What a row's build depends on: rows of the same offer and shape differ in texts alone.
    static QString shape(const MarketplaceOffer &offer, bool selected, bool recommended);

    const MarketplaceOffer &offer() const { return m_offer; }
    // The same offer's new figures, of the same shape.
    void setOffer(const MarketplaceOffer &offer);
    // The rate is never cut and the row keeps the height of its two lines: sized from the
    // polished texts.
    void finish();

private:
    MarketplaceOffer m_offer;
    QLabel *m_name = nullptr;
    QLabel *m_vram = nullptr;
    QLabel *m_location = nullptr;
    QLabel *m_rate = nullptr;
    QLabel *m_figures = nullptr;
};
