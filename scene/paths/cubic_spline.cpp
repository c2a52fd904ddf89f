/*
 * Build turns knots into one cubic per interval by solving a tridiagonal system for the second
 * derivatives at the knots; Evaluate finds the interval and computes its cubic. Piece i runs from
 * knot i - 1 to knot i and is expanded around its right end, so entry 0 is never evaluated.
 */
#include "scene/paths/cubic_spline.h"

#include <cstddef>
#include <limits>

void CubicSpline::Build(const std::vector<double>& x, const std::vector<double>& y) {
    pieces_.clear();
    const size_t n = x.size();
    if (n < 3 || y.size() != n) return;
    pieces_.resize(n);
    for (size_t i = 0; i < n; ++i) {
        pieces_[i].x = x[i];
        pieces_[i].a = y[i];
        pieces_[i].b = pieces_[i].c = pieces_[i].d = 0;
    }
    std::vector<double> alpha(n - 1, 0.0), beta(n - 1, 0.0);
    double A = 0, C = 0, F = 0;
    for (size_t i = 1; i + 1 < n; ++i) {
        const double h = x[i] - x[i - 1], h1 = x[i + 1] - x[i];
        A = h;
        const double B = h1;
        C = 2 * (h + h1);
        F = 6 * ((y[i + 1] - y[i]) / h1 - (y[i] - y[i - 1]) / h);
        const double z = A * alpha[i - 1] + C;
        // The sweep expresses c[i] as alpha[i] * c[i + 1] + beta[i]. The zeros at index 0 give the
        // first knot a second derivative of 0.
        alpha[i] = -B / z;
        beta[i] = (F - A * beta[i - 1]) / z;
    }
    pieces_[n - 1].c = (F - A * beta[n - 2]) / (C + A * alpha[n - 2]);
    for (size_t i = n - 2; i >= 1; --i) pieces_[i].c = alpha[i] * pieces_[i + 1].c + beta[i];
    for (size_t i = n - 1; i >= 1; --i) {
        const double h = x[i] - x[i - 1];
        pieces_[i].d = (pieces_[i].c - pieces_[i - 1].c) / h;
        // With this slope the piece also meets y[i - 1] at its left end, where dx is -h.
        pieces_[i].b = h * (2 * pieces_[i].c + pieces_[i - 1].c) / 6 + (y[i] - y[i - 1]) / h;
    }
}

double CubicSpline::Evaluate(double x) const {
    if (pieces_.empty()) return std::numeric_limits<double>::quiet_NaN();
    const size_t n = pieces_.size();
    size_t j;
    if (x <= pieces_[0].x) {
        j = 1;
    } else if (x >= pieces_[n - 1].x) {
        j = n - 1;
    } else {
        size_t lo = 0, hi = n - 1;
        while (lo + 1 < hi) {
            const size_t mid = lo + (hi - lo) / 2;
            if (x <= pieces_[mid].x) hi = mid;
            else lo = mid;
        }
        // For knots 0, 1, 2, 3 and x = 1.5 the bounds go from (0, 3) to (1, 3) to (1, 2), so j is
        // 2 and dx is -0.5.
        j = hi;
    }
    const Piece& p = pieces_[j];
    const double dx = x - p.x;
    return p.a + (p.b + (p.c / 2 + p.d * dx / 6) * dx) * dx;
}
