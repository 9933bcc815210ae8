/*
 * Converts between packed sRGB colours and hue, chroma and tone. The way in is direct: channels
 * are made linear, turned into XYZ, and read for hue and chroma by the CAM16 formulas, while tone
 * comes from Y alone. The way back is a search, because tone fixes luminance but the CAM16 inverse
 * starts from J: one bisection finds J, and a second lowers the chroma when sRGB cannot show the
 * colour. Both ways share one constant set of viewing conditions. Linear channels and XYZ run from
 * 0 to 100 here, not 0 to 1.
 */
#include "theme/hct.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

constexpr Mat3 srgbToXyz{
    {{0.41233895, 0.35762064, 0.18051042}, {0.2126, 0.7152, 0.0722}, {0.01932141, 0.11916382, 0.95034478}}};
// The inverse of srgbToXyz. The two must change together, or a colour would not survive the way
// there and back.
constexpr Mat3 xyzToSrgb{{{3.2413774792388685, -1.5376652402851851, -0.49885366846268053},
                          {-0.9691452513005321, 1.8758853451067872, 0.04156585616912061},
                          {0.05562093689691305, -0.20395524564742123, 1.0571799111220335}}};
constexpr Mat3 xyzToCam16Rgb{
    {{0.401288, 0.650173, -0.051461}, {-0.250268, 1.204414, 0.045854}, {-0.002079, 0.048952, 0.953127}}};
constexpr Mat3 cam16RgbToXyz{
    {{1.8620678, -1.0112547, 0.14918678}, {0.38752654, 0.62144744, -0.00897398}, {-0.0158415, -0.03412294, 1.0499644}}};
constexpr Vec3 whitePointD65{95.047, 100.0, 108.883};

Vec3 multiply(const Mat3 &m, const Vec3 &v)
{
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

// fmod keeps the sign of its input, hence the second step: 725 becomes 5, and -30 stays -30 and
// then becomes 330.
double sanitizeDegrees(double degrees)
{
    degrees = std::fmod(degrees, 360.0);
    return degrees < 0 ? degrees + 360.0 : degrees;
}

// sRGB channel (0..255) to linear (0..100) and back.
double linearized(int channel)
{
    const double normalized = channel / 255.0;
    // The curve is a straight line near black and a power above it. Channel 10 is 0.0392, under
    // the limit, and gives 0.0392 / 12.92 * 100, about 0.30; channel 11 already takes the power
    // branch.
    const double linear = normalized <= 0.040449936 ? normalized / 12.92 : std::pow((normalized + 0.055) / 1.055, 2.4);
    return linear * 100.0;
}

int delinearized(double linear)
{
    const double normalized = linear / 100.0;
    const double encoded = normalized <= 0.0031308 ? normalized * 12.92
                                                   : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    // inGamut lets channels through that miss the range by a hair, so the result is clamped after
    // rounding. Negative input takes the linear branch above and never reaches pow.
    return std::clamp(static_cast<int>(std::lround(encoded * 255.0)), 0, 255);
}

quint32 argbFromLinear(const Vec3 &linear)
{
    return 0xFF000000u | (quint32(delinearized(linear[0])) << 16) | (quint32(delinearized(linear[1])) << 8)
           | quint32(delinearized(linear[2]));
}

// The limits of the L* curve, whose cube root and straight line meet at L* 8: epsilon * kappa =
// 216 / 27 = 8. Both conversions below rely on the same pair to be inverses of each other.
constexpr double epsilon = 216.0 / 24389.0;
constexpr double kappa = 24389.0 / 27.0;

// L* 50 gives ft = 66 / 116, about 0.569, and a cube of about 0.184, so a mid-grey has a Y of
// about 18.4.
double yFromLstar(double lstar)
{
    const double ft = (lstar + 16.0) / 116.0;
    const double ft3 = ft * ft * ft;
    return 100.0 * (ft3 > epsilon ? ft3 : (116.0 * ft - 16.0) / kappa);
}

double lstarFromY(double y)
{
    const double yNormalized = y / 100.0;
    if (yNormalized <= epsilon)
        return yNormalized * kappa;
    return 116.0 * std::cbrt(yNormalized) - 16.0;
}

// CAM16 under the default viewing conditions: D65 white, an adapting luminance of
// 200/pi nits times the luminance of a mid-grey (L* 50), a mid-grey background and an
// average surround.
struct ViewingConditions
{
    // n is the background's luminance as a share of white's, about 0.184. aw is the response of
    // white, against which J is measured, so white itself gets J 100.
    double n, aw, nbb, ncb, c, nc, fl, flRoot, z;
    // The chroma scale's factor, (1.64 - 0.29^n)^0.73, and the lightness exponent 1 / (c z).
    double chromaFactor, jExponent;
    Vec3 rgbD;

    ViewingConditions()
    {
        const double adaptingLuminance = 200.0 / std::numbers::pi * yFromLstar(50.0) / 100.0;
        const double backgroundLstar = 50.0;
        const double surround = 2.0;
        const Vec3 rgbW = multiply(xyzToCam16Rgb, whitePointD65);
        const double f = 0.8 + surround / 10.0;
        // The average surround of 2.0 makes f 1.0, which selects the first branch and gives c =
        // 0.69.
        c = f >= 0.9 ? 0.59 + (0.69 - 0.59) * ((f - 0.9) * 10.0) : 0.525 + (0.59 - 0.525) * ((f - 0.8) * 10.0);
        double d = f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
        d = std::clamp(d, 0.0, 1.0);
        nc = f;
        for (int i = 0; i < 3; ++i)
            rgbD[i] = d * (100.0 / rgbW[i]) + 1.0 - d;
        const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
        const double k4 = k * k * k * k;
        const double k4F = 1.0 - k4;
        fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
        flRoot = std::pow(fl, 0.25);
        n = yFromLstar(backgroundLstar) / whitePointD65[1];
        z = 1.48 + std::sqrt(n);
        nbb = 0.725 / std::pow(n, 0.2);
        ncb = nbb;
        Vec3 rgbA;
        for (int i = 0; i < 3; ++i) {
            // The same compression as in camFromXyz, without its sign handling because white's
            // three channels are positive.
            const double factor = std::pow(fl * rgbD[i] * rgbW[i] / 100.0, 0.42);
            rgbA[i] = 400.0 * factor / (factor + 27.13);
        }
        // Needs nbb from above, and must weigh the channels as p2 does in camFromXyz, otherwise
        // white would no longer come out at J 100.
        aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * nbb;
        chromaFactor = std::pow(1.64 - std::pow(0.29, n), 0.73);
        jExponent = 1.0 / c / z;
    }
};

const ViewingConditions &conditions()
{
    // Built once, on the first call, which C++ makes safe across threads; after that it is only
    // read.
    static const ViewingConditions vc;
    return vc;
}

struct Cam
{
    double hue, chroma, j;
};

Cam camFromXyz(const Vec3 &xyz)
{
    const ViewingConditions &vc = conditions();
    const Vec3 rgbC = multiply(xyzToCam16Rgb, xyz);
    Vec3 rgbA;
    for (int i = 0; i < 3; ++i) {
        const double d = vc.rgbD[i] * rgbC[i];
        // pow of a negative base with a fractional exponent is not a number, so the magnitude is
        // compressed and the sign put back on the next line.
        const double af = std::pow(vc.fl * std::abs(d) / 100.0, 0.42);
        rgbA[i] = std::copysign(1.0, d) * 400.0 * af / (af + 27.13);
    }
    const double a = (11.0 * rgbA[0] - 12.0 * rgbA[1] + rgbA[2]) / 11.0;
    const double b = (rgbA[0] + rgbA[1] - 2.0 * rgbA[2]) / 9.0;
    const double u = (20.0 * rgbA[0] + 20.0 * rgbA[1] + 21.0 * rgbA[2]) / 20.0;
    const double p2 = (40.0 * rgbA[0] + 20.0 * rgbA[1] + rgbA[2]) / 20.0;
    const double hue = sanitizeDegrees(std::atan2(b, a) * 180.0 / std::numbers::pi);
    const double ac = p2 * vc.nbb;
    const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
    // The shift does not alter the cosine below, which repeats every 360 degrees; HueTerms
    // therefore gets the same eHue without it.
    const double huePrime = hue < 20.14 ? hue + 360.0 : hue;
    const double eHue = 0.25 * (std::cos(radians(huePrime) + 2.0) + 3.8);
    const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
    // The 0.305 keeps the divisor from being zero for black, where a, b and u are all 0 and t
    // becomes 0.
    const double t = p1 * std::hypot(a, b) / (u + 0.305);
    // The first factor equals vc.chromaFactor, by which linearFromCam divides; a change to one has
    // to be made to the other.
    const double alpha = std::pow(1.64 - std::pow(0.29, vc.n), 0.73) * std::pow(t, 0.9);
    return {hue, alpha * std::sqrt(j / 100.0), j};
}

// What a CAM16 colour's way back to sRGB takes from its hue alone: worked out once for
// the many lightnesses and chromas that one solve tries at its hue.
struct HueTerms
{
    double hSin, hCos, p1;

    explicit HueTerms(double hue)
    {
        const ViewingConditions &vc = conditions();
        const double hRad = radians(hue);
        const double eHue = 0.25 * (std::cos(hRad + 2.0) + 3.8);
        // Must stay equal to p1 in camFromXyz, since linearFromCam uses it to undo t.
        p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
        hSin = std::sin(hRad);
        hCos = std::cos(hRad);
    }
};

// Linear sRGB (0..100 per channel, possibly out of range) of a CAM16 colour.
Vec3 linearFromCam(double j, double chroma, const HueTerms &hue)
{
    const ViewingConditions &vc = conditions();
    // A J of 0 would divide by zero. With alpha 0, t and gamma are 0 too, so a and b vanish and
    // the colour is a neutral one.
    const double alpha = (chroma == 0.0 || j == 0.0) ? 0.0 : chroma / std::sqrt(j / 100.0);
    const double t = std::pow(alpha / vc.chromaFactor, 1.0 / 0.9);
    const double ac = vc.aw * std::pow(j / 100.0, vc.jExponent);
    const double p2 = ac / vc.nbb;
    // Solves the equation for t in camFromXyz for the distance from grey in the a/b plane; the
    // hue's sine and cosine then split it into a and b.
    const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * hue.p1 + 11.0 * t * hue.hCos + 108.0 * t * hue.hSin);
    const double a = gamma * hue.hCos;
    const double b = gamma * hue.hSin;
    const Vec3 rgbA{(460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0, (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0,
                    (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0};
    Vec3 rgbF;
    for (int i = 0; i < 3; ++i) {
        // Undoes x = 400 * af / (af + 27.13). A response beyond 400 would make the quotient
        // negative and pow not a number, so it is cut to 0.
        const double base = std::max(0.0, 27.13 * std::abs(rgbA[i]) / (400.0 - std::abs(rgbA[i])));
        const double rgbC = std::copysign(1.0, rgbA[i]) * (100.0 / vc.fl) * std::pow(base, 1.0 / 0.42);
        rgbF[i] = rgbC / vc.rgbD[i];
    }
    return multiply(xyzToSrgb, multiply(cam16RgbToXyz, rgbF));
}

// The Y row of srgbToXyz alone. Channels are not clamped first, so the searches can also compare
// colours outside sRGB.
double luminance(const Vec3 &linear)
{
    return srgbToXyz[1][0] * linear[0] + srgbToXyz[1][1] * linear[1] + srgbToXyz[1][2] * linear[2];
}

// The CAM16 lightness J at which the colour of this hue and chroma has luminance y.
// Luminance grows with J at a fixed hue and chroma, so bisection finds it; it ends once
// its bounds stay put, where the steps left would change nothing.
double jForLuminance(const HueTerms &hue, double chroma, double y)
{
    double low = 0.0;
    // Doubling ends at 1600 at the latest: 100, 200, 400, 800, 1600.
    double high = 100.0;
    // Out-of-gamut colours can need a J above 100 for a very light tone.
    while (luminance(linearFromCam(high, chroma, hue)) < y && high < 1000.0)
        high *= 2.0;
    for (int i = 0; i < 60; ++i) {
        const double mid = (low + high) / 2.0;
        const double wasLow = low;
        const double wasHigh = high;
        if (luminance(linearFromCam(mid, chroma, hue)) < y)
            low = mid;
        else
            high = mid;
        if (low == wasLow && high == wasHigh)
            break;
    }
    return (low + high) / 2.0;
}

bool inGamut(const Vec3 &linear)
{
    // The searches end on rounded values, so a colour on the gamut's edge may miss 0 or 100 by a
    // tiny amount and must still count as inside.
    constexpr double tolerance = 1e-9;
    for (double channel : linear) {
        if (channel < -tolerance || channel > 100.0 + tolerance)
            return false;
    }
    return true;
}

} // namespace

// The alpha byte is ignored. Tone is taken from Y and not from the J of cam, so white has Y 100
// and tone 100.
Hct Hct::fromArgb(quint32 argb)
{
    const Vec3 linear{linearized(int((argb >> 16) & 0xFF)), linearized(int((argb >> 8) & 0xFF)),
                      linearized(int(argb & 0xFF))};
    const Vec3 xyz = multiply(srgbToXyz, linear);
    const Cam cam = camFromXyz(xyz);
    return {cam.hue, cam.chroma, lstarFromY(xyz[1])};
}

quint32 Hct::toArgb(double hue, double chroma, double tone)
{
    hue = sanitizeDegrees(hue);
    // Without chroma, or at the ends of the tone range, the answer is a grey and needs no search.
    // The clamp also covers tones out of range: 120 gives white, -5 gives black.
    if (chroma < 0.0001 || tone < 0.0001 || tone > 99.9999) {
        const int grey = delinearized(yFromLstar(std::clamp(tone, 0.0, 100.0)));
        return 0xFF000000u | (quint32(grey) << 16) | (quint32(grey) << 8) | quint32(grey);
    }
    // Every candidate below is solved for this same luminance, so reducing the chroma leaves the
    // tone as requested.
    const double y = yFromLstar(tone);
    const HueTerms terms(hue);
    Vec3 linear = linearFromCam(jForLuminance(terms, chroma, y), chroma, terms);
    if (inGamut(linear))
        return argbFromLinear(linear);

    // Too colourful for sRGB at this tone: the most colourful colour of this hue and
    // tone lies on the gamut's edge; bisect the chroma down to it.
    double low = 0.0;
    // high starts at a chroma known not to fit, and low only moves to one that does.
    double high = chroma;
    for (int i = 0; i < 60; ++i) {
        const double mid = (low + high) / 2.0;
        const Vec3 candidate = linearFromCam(jForLuminance(terms, mid, y), mid, terms);
        if (inGamut(candidate)) {
            low = mid;
            // Kept in step with low, so the loop ends with the most colourful candidate that
            // fitted.
            linear = candidate;
        } else {
            high = mid;
        }
    }
    // No candidate fitted, so linear still holds the colour first requested, which is out of
    // gamut; the grey of this tone replaces it.
    if (low == 0.0)
        linear = linearFromCam(jForLuminance(terms, 0.0, y), 0.0, terms);
    return argbFromLinear(linear);
}
