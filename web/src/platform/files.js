// A file or blob read whole, as text or as a data URL ("readAsText", "readAsDataURL").
export function readBlob(blob, how) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error || new Error("read failed"));
    reader[how](blob);
  });
}
