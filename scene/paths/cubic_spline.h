// A natural cubic spline through knots, in double precision.
#pragma once

#include <vector>

class CubicSpline {
public:
    // Needs at least 3 knots in increasing order; fewer build nothing.
    void Build(const std::vector<double>& x, const std::vector<double>& y);
    // NaN when nothing was built; outside the knots the end pieces extend.
    double Evaluate(double x) const;

private:
    struct Piece {
        double a, b, c, d, x;  // the piece that ends at knot x
    };
    std::vector<Piece> pieces_;
};
