"""Python functions that the apply_python example calls through apply()."""

COUPONS = {"SPRING": 0.10, "VIP": 0.25}


def net_price(quantity, unit_price, coupon):
    """The order's price after its coupon, in cents rounded half up."""
    discount = COUPONS.get(coupon, 0.0) if coupon is not None else 0.0
    cents = quantity * unit_price * (1.0 - discount) * 100
    return int(cents + 0.5) / 100


def sku(product, quantity):
    return f"{product.upper()}-{quantity:03d}"
