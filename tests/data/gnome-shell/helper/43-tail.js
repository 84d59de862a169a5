
function init() {
    return new Helper();
}
